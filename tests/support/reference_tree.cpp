#include "support/reference_tree.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "commit/commit_record.h"
#include "support/configuration_builder.h"
#include "support/stored_message_builder.h"

namespace zandrell::testing {
namespace {

constexpr char earlier_entry[] = "N T C:\\OLD\\EARLIER.ZIP EARLIER.ZIP K";
constexpr char tic_source[] = "TICIN/0A1B2C3D.TIC";
constexpr char tic_copy[] = "TICOUT/0A1B2C3D.TIC";
const std::filesystem::file_time_type tic_date = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400);

// Longer than one copy piece, so the copy takes two.
std::string tic_bytes() {
  std::string bytes;
  for (int i = 0; bytes.size() < 40000; ++i) bytes += "Area NEWS File 0A1B2C3D.ZIP line " + std::to_string(i) + "\r\n";
  return bytes;
}

std::string message(std::uint16_t attributes, std::uint16_t net, std::uint16_t node, std::string_view subject,
                    std::string text) {
  return StoredMessageBuilder{}.with_attributes(attributes).to_node(net, node).with_subject(subject).with_text(text).bytes();
}

std::vector<ReferenceMessage> make_messages() {
  const std::string nul(1, '\0');
  return {
      {"1.MSG", message(local_attach | crash_bit, 240, 5, "C:\\OUT\\CRASH.ZIP", control_line("INTL 2:240/5 2:240/1") + nul),
       "Q-00206O.005", {"C T C:\\OUT\\CRASH.ZIP CRASH.ZIP K"}},
      {"2.MSG", message(local_attach | hold_bit, 240, 7, "C:\\OUT\\HOLD.ZIP", ""), "Q-00206O.007",
       {"H T C:\\OUT\\HOLD.ZIP HOLD.ZIP K"}},
      {"3.MSG",
       message(local_attach, 240, 9, "C:\\OUT\\IMM1.ZIP C:\\OUT\\IMM2.ZIP",
               control_line("INTL 2:240/9 2:240/1") + control_line("FLAGS IMM") + nul),
       "Q-00206O.009", {"I T C:\\OUT\\IMM1.ZIP IMM1.ZIP K", "I T C:\\OUT\\IMM2.ZIP IMM2.ZIP K"}},
      {"4.MSG",
       message(local_attach, 240, 1, "C:\\OUT\\POINT.ZIP",
               control_line("INTL 2:240/1 2:240/1") + control_line("TOPT 3") + nul),
       "Q-POINT.003", {"N T C:\\OUT\\POINT.ZIP POINT.ZIP K"}},
      {"5.MSG", message(local_attach, 240, 5, "c:\\out\\normal.zip 0a1b2c3d.tic", ""), "Q-00206O.005",
       {"N T C:\\OUT\\NORMAL.ZIP NORMAL.ZIP K", "N T TICOUT\\0A1B2C3D.TIC 0A1B2C3D.TIC K"}, true},
      {"6.MSG", message(local_attach, 240, 5, "C:\\OUT\\LETTER.ZIP", "Hello, the file is attached.\r\n"), "", {}},
  };
}

// How often each CR LF line stands in `text`.
std::map<std::string, int> line_counts(const std::string& text) {
  std::map<std::string, int> counts;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    ++counts[text.substr(at, end - at)];
    at = end + 2;
  }
  return counts;
}

std::string queue_text(const ScratchDirectory& dir, const std::string& name) {
  std::string text = dir.exists("QUEUE/" + name) ? dir.read("QUEUE/" + name) : std::string();
  std::erase(text, '\x1A');
  return text;
}

constexpr char dos_entry[] = "N T C:\\DOS\\D.ZIP D.ZIP K";

bool copy_is_whole(const ScratchDirectory& dir) {
  return dir.exists(tic_copy) && dir.read(tic_copy) == dir.read(tic_source);
}

// Taken back whole, a file whose last line had no line end has none again.
std::string earlier_lines_problem(const ScratchDirectory& dir, const QueueShape& shape, const BesideTheRun& mailer) {
  if (shape.truncated_at_flush || mailer.taken.count(earlier_entry)) return "";
  std::string text = queue_text(dir, "Q-00206O.005");
  if (text != earlier_entry && !text.starts_with(std::string(earlier_entry) + "\r\n"))
    return "the earlier lines of Q-00206O.005 are gone; ";
  return "";
}

// The lines the mailer added to node 5's queue file: each there, and
// `exactly` once.
std::string mailer_lines_problem(const ScratchDirectory& dir, const BesideTheRun& mailer, bool exactly) {
  std::string problems;
  std::map<std::string, int> lines = line_counts(queue_text(dir, "Q-00206O.005"));
  for (const std::string& line : mailer.added) {
    int n = lines.count(line) ? lines[line] : 0;
    if (n < 1 || (exactly && n > 1))
      problems += "Q-00206O.005 holds the mailer's \"" + line + "\" " + std::to_string(n) + " times; ";
  }
  return problems;
}

constexpr char mailer_entry[] = "N T C:\\MAILER\\M.ZIP M.ZIP K";
constexpr char replacing_entry[] = "N T C:\\MAILER\\R.ZIP R.ZIP K";

void append_to_005(const ScratchDirectory& dir, const std::string& bytes) {
  std::ofstream(dir.at("QUEUE/Q-00206O.005"), std::ios::binary | std::ios::app) << bytes;
}

// The mailer sends the file: what stands in it is taken.
void take_005(const ScratchDirectory& dir, BesideTheRun& mailer) {
  for (const auto& [line, n] : line_counts(queue_text(dir, "Q-00206O.005")))
    if (!line.empty()) mailer.taken.insert(line);
}

std::string names(const std::vector<std::string>& list) {
  std::string text;
  for (const std::string& name : list) text += " " + name;
  return text;
}

}  // namespace

const std::vector<ReferenceMessage>& reference_messages() {
  static const std::vector<ReferenceMessage> messages = make_messages();
  return messages;
}

const std::vector<MailerDoing>& mailer_doings() {
  static const std::vector<MailerDoing> doings = {
      {"appends a line",
       [](const ScratchDirectory& dir, BesideTheRun& mailer) {
         append_to_005(dir, std::string(mailer_entry) + "\r\n");
         mailer.added.push_back(mailer_entry);
       }},
      {"truncates the file",
       [](const ScratchDirectory& dir, BesideTheRun& mailer) {
         take_005(dir, mailer);
         std::filesystem::resize_file(dir.at("QUEUE/Q-00206O.005"), 0);
       }},
      {"removes the file",
       [](const ScratchDirectory& dir, BesideTheRun& mailer) {
         take_005(dir, mailer);
         std::filesystem::remove(dir.at("QUEUE/Q-00206O.005"));
       }},
      {"replaces the file",
       [](const ScratchDirectory& dir, BesideTheRun& mailer) {
         take_005(dir, mailer);
         dir.write("QUEUE/Q-00206O.NEW", std::string(replacing_entry) + "\r\n");
         std::filesystem::rename(dir.at("QUEUE/Q-00206O.NEW"), dir.at("QUEUE/Q-00206O.005"));
         mailer.added.push_back(replacing_entry);
       }},
      {"a DOS tool appends a line after 40 marks",
       [](const ScratchDirectory& dir, BesideTheRun& mailer) {
         append_to_005(dir, std::string(40, '\x1A') + dos_entry + "\r\n");
         mailer.added.push_back(dos_entry);
       }},
  };
  return doings;
}

const std::vector<QueueShape>& queue_shapes() {
  const std::string earlier = std::string(earlier_entry) + "\r\n";
  const std::string dos = std::string(dos_entry) + "\r\n";
  static const std::vector<QueueShape> shapes = {
      // An end-of-file mark, which the first new line overwrites.
      {"a mark", earlier + "\x1A", ""},
      {"no final line end", earlier_entry, ""},
      {"30 marks", earlier + std::string(30, '\x1A'), ""},
      {"100 marks", earlier + std::string(100, '\x1A'), ""},
      {"a DOS line after 40 marks", earlier + std::string(40, '\x1A') + dos, dos_entry},
      {"a DOS line after 100 marks", earlier + std::string(100, '\x1A') + dos, dos_entry},
      {"truncated in place while the run flushes it", earlier, "", true},
  };
  return shapes;
}

std::string test_name_of(const QueueShape& shape) {
  std::string name;
  for (char c : shape.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

std::optional<MailerAct> mailer_act(const ScratchDirectory& dir, const QueueShape& shape) {
  if (!shape.truncated_at_flush) return std::nullopt;
  return MailerAct{"flush_to_disk QUEUE\\Q-00206O.005",
                   [&dir] { std::filesystem::resize_file(dir.at("QUEUE/Q-00206O.005"), 0); }};
}

void lay_out_reference_tree(const ScratchDirectory& dir, const QueueShape& shape) {
  dir.write("ZANDRELL.CFG", ConfigurationBuilder{}.text());
  for (const ReferenceMessage& m : reference_messages()) dir.write("NETMAIL/" + m.file, m.bytes);
  dir.write("QUEUE/Q-00206O.005", shape.before);
  dir.write(tic_source, tic_bytes());
  std::filesystem::last_write_time(dir.at(tic_source), tic_date);
  dir.make_directory("TICOUT");
}

std::set<std::string> messages_present(const ScratchDirectory& dir) {
  std::set<std::string> present;
  for (const ReferenceMessage& m : reference_messages())
    if (dir.exists("NETMAIL/" + m.file) && dir.read("NETMAIL/" + m.file) == m.bytes) present.insert(m.file);
  // A kill during a delete leaves the message under the private name the
  // delete gave it (ZR, six hexadecimal digits, .MSG): still stored.
  static const std::regex private_name("ZR[0-9A-F]{6}\\.MSG");
  for (const std::string& name : dir.names("NETMAIL")) {
    if (!std::regex_match(name, private_name)) continue;
    std::string bytes = dir.read("NETMAIL/" + name);
    for (const ReferenceMessage& m : reference_messages())
      if (bytes == m.bytes) present.insert(m.file);
  }
  return present;
}

std::string lost_attaches(const ScratchDirectory& dir, bool copy_may_be_missing, const QueueShape& shape,
                          const BesideTheRun& mailer) {
  std::string problems = earlier_lines_problem(dir, shape, mailer) + mailer_lines_problem(dir, mailer, false);
  std::set<std::string> present = messages_present(dir);
  for (const ReferenceMessage& m : reference_messages()) {
    if (present.count(m.file)) continue;
    if (m.queue_file.empty()) {
      problems += m.file + " (which stays) is gone; ";
      continue;
    }
    std::map<std::string, int> lines = line_counts(queue_text(dir, m.queue_file));
    for (const std::string& entry : m.entries)
      if (!lines.count(entry) && !mailer.taken.count(entry))
        problems += m.file + " is gone and " + m.queue_file + " lacks \"" + entry + "\"; ";
    if (m.copies_tic && !copy_may_be_missing && !copy_is_whole(dir))
      problems += m.file + " is gone and the TIC copy is missing or incomplete; ";
  }
  return problems;
}

std::string job_not_done(const ScratchDirectory& dir, const std::set<std::string>& present_before_rerun,
                         bool copy_may_be_missing, const QueueShape& shape, const BesideTheRun& mailer) {
  std::string problems = earlier_lines_problem(dir, shape, mailer) + mailer_lines_problem(dir, mailer, true);
  std::set<std::string> queue_files, entries = {earlier_entry};
  if (!shape.dos_line.empty()) entries.insert(shape.dos_line);
  entries.insert(mailer.added.begin(), mailer.added.end());
  for (const ReferenceMessage& m : reference_messages()) {
    if (m.queue_file.empty()) continue;
    queue_files.insert(m.queue_file);
    entries.insert(m.entries.begin(), m.entries.end());
    int most = present_before_rerun.count(m.file) ? 2 : 1;
    std::map<std::string, int> lines = line_counts(queue_text(dir, m.queue_file));
    for (const std::string& entry : m.entries) {
      int n = lines.count(entry) ? lines[entry] : 0;
      if (n < (mailer.taken.count(entry) ? 0 : 1) || n > most)
        problems += m.queue_file + " holds \"" + entry + "\" " + std::to_string(n) + " times; ";
    }
    if (m.copies_tic && !copy_may_be_missing && !copy_is_whole(dir)) problems += "the TIC copy is missing or incomplete; ";
  }
  for (const std::string& name : queue_files) {
    std::string text = queue_text(dir, name);
    if (!text.empty() && !text.ends_with("\r\n")) problems += name + " ends in a piece of a line; ";
    for (const auto& [line, n] : line_counts(text))
      if (!entries.count(line)) problems += name + " holds the line \"" + line + "\"; ";
  }
  // A message whose delete was refused may stay, marked sent.
  std::vector<std::string> netmail = dir.names("NETMAIL");
  std::erase_if(netmail, [&](const std::string& name) {
    for (const ReferenceMessage& m : reference_messages()) {
      std::string marked = m.bytes;
      marked[186] = static_cast<char>(marked[186] | 0x08);
      if (m.file == name && !m.queue_file.empty()) return dir.read("NETMAIL/" + name) == marked;
    }
    return false;
  });
  if (netmail != std::vector<std::string>{"6.MSG"}) problems += "NETMAIL holds" + names(netmail) + "; ";
  std::vector<std::string> queue_names = dir.names("QUEUE");
  // A file the mailer sent and removed stays away when nothing of it was
  // to come again.
  if (!mailer.taken.empty() && !dir.exists("QUEUE/Q-00206O.005"))
    queue_files.erase("Q-00206O.005");
  if (!std::equal(queue_names.begin(), queue_names.end(), queue_files.begin(), queue_files.end()))
    problems += "QUEUE holds" + names(queue_names) + "; ";
  std::vector<std::string> copies = dir.names("TICOUT");
  if (!copies.empty() && copies != std::vector<std::string>{"0A1B2C3D.TIC"}) problems += "TICOUT holds" + names(copies) + "; ";
  return problems;
}

int doubled_entries(const ScratchDirectory& dir) {
  std::set<std::string> queue_files;
  for (const ReferenceMessage& m : reference_messages())
    if (!m.queue_file.empty()) queue_files.insert(m.queue_file);
  int doubled = 0;
  for (const std::string& name : queue_files)
    for (const auto& [line, n] : line_counts(queue_text(dir, name)))
      if (!line.empty() && n > 1) doubled += n - 1;
  return doubled;
}

std::vector<std::pair<std::string, std::string>> work_files(const ScratchDirectory& dir, bool without_copies) {
  std::vector<std::pair<std::string, std::string>> files;
  for (auto& [path, bytes] : dir.snapshot()) {
    std::string top = std::filesystem::path(path).begin()->string();
    if (top == "NETMAIL" || top == "QUEUE" || (top == "TICOUT" && !without_copies))
      files.emplace_back(path, std::move(bytes));
  }
  return files;
}

std::string not_reference_result(const ScratchDirectory& dir, const QueueShape& shape) {
  std::string problems = job_not_done(dir, {}, false, shape);
  std::map<std::string, std::string> expected;
  if (!shape.truncated_at_flush) expected["Q-00206O.005"] = std::string(earlier_entry) + "\r\n";
  if (!shape.dos_line.empty()) expected["Q-00206O.005"] += shape.dos_line + "\r\n";
  for (const ReferenceMessage& m : reference_messages())
    for (const std::string& entry : m.entries) expected[m.queue_file] += entry + "\r\n";
  for (const auto& [name, text] : expected)
    if (queue_text(dir, name) != text) problems += name + " is not as expected: " + queue_text(dir, name) + "; ";
  if (!dir.exists(tic_copy) || std::filesystem::last_write_time(dir.at(tic_copy)) != tic_date)
    problems += "the TIC copy does not carry its source's date; ";
  return problems;
}

// The names of the messages a committed record in `dir` is to delete
// (the first n of its MESSAGE lines); none when it has no such record.
std::set<std::string> committed_messages(const ScratchDirectory& dir) {
  std::set<std::string> names;
  if (!dir.exists("ZANDRELL.TXN")) return names;
  std::optional<CommitRecord> record = read_record_text(dir.read("ZANDRELL.TXN"));
  if (!record || !record->committed) return names;
  for (std::size_t m = 0; m < *record->committed; ++m) {
    const std::string& path = record->messages[m].path;
    names.insert(path.substr(path.find('\\') + 1));
  }
  return names;
}

}  // namespace zandrell::testing
