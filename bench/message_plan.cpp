#include "message_plan.h"

#include <cstdio>

#include "support/stored_message_builder.h"

namespace zandrell::bench {
namespace {

using testing::control_line;
using testing::StoredMessageBuilder;

constexpr std::uint16_t private_bit = 0x0001;

// 180 nodes in nets 250 to 267 (every ninth one in zone 1, the rest in the
// default zone 2) and 20 points of the main address 2:240/1.
struct Destination {
  std::uint16_t zone, net, node, point;
};
constexpr std::uint32_t destination_count = 200;

Destination destination(std::uint32_t d) {
  if (d >= 180) return {2, 240, 1, static_cast<std::uint16_t>(d - 179)};
  return {static_cast<std::uint16_t>(d % 9 == 0 ? 1 : 2), static_cast<std::uint16_t>(250 + d / 10),
          static_cast<std::uint16_t>(1 + d % 10), 0};
}

std::string base36(std::uint16_t n) {
  constexpr char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  return {digits[n / 1296 % 36], digits[n / 36 % 36], digits[n % 36]};
}

std::string queue_name(const Destination& to) {
  if (to.point != 0) return "Q-POINT." + base36(to.point);
  return "Q-" + base36(to.zone) + base36(to.net) + "." + base36(to.node);
}

std::string text_of(const char* format, std::size_t a, std::size_t b = 0, std::size_t c = 0, std::size_t d = 0) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, format, a, b, c, d);
  return buffer;
}

// One attached file per letter, named after the message: D:\FILES\A0000123.ZIP.
std::string file_path(char letter, std::size_t number) {
  return "D:\\FILES\\" + std::string(1, letter) + text_of("%07zu.ZIP", number);
}

std::string entry_line(std::string_view prefix, const std::string& path) {
  std::string last = path.substr(path.size() > 12 ? path.size() - 12 : 0);
  std::string name = last.substr(last.rfind('\\') == std::string::npos ? 0 : last.rfind('\\') + 1);
  return std::string(prefix) + path + " " + name + " K\r\n";
}

// Control lines as a mail editor writes them, ended by a NUL.
std::string kludges(const Destination& to, std::size_t number, bool immediate, bool force) {
  if (!force && to.zone == 2 && to.point == 0 && !immediate) return number % 2 ? "" : std::string(1, '\0');
  std::string text = control_line(text_of("INTL %zu:%zu/%zu 2:240/1", to.zone, to.net, to.node));
  if (to.point != 0) text += control_line(text_of("TOPT %zu", to.point));
  if (immediate) text += control_line("FLAGS IMM");
  text += control_line(text_of("MSGID: 2:240/1 %08zx", number * 2654435761u % 0xFFFFFFFFu));
  return text + std::string(1, '\0');
}

// A local attach to a random destination: taken, one line per file.
PlannedMessage attach(std::size_t number, Random& random, std::size_t files, bool with_tic) {
  PlannedMessage plan;
  Destination to = destination(random.below(destination_count));
  std::uint32_t kind = random.below(100);
  std::uint16_t attributes = testing::local_attach | (kind < 10 ? testing::crash_bit : 0) |
                             (kind >= 10 && kind < 20 ? testing::hold_bit : 0);
  bool immediate = kind >= 20 && kind < 30;
  std::string_view prefix = kind < 10 ? "C T " : kind < 20 ? "H T " : immediate ? "I T " : "N T ";
  std::string subject;
  for (std::size_t f = 0; f < files; ++f) {
    std::string path = file_path(static_cast<char>('A' + f), number);
    subject += (f ? " " : "") + path;
    plan.entry_lines += entry_line(prefix, path);
  }
  if (with_tic) {
    std::string tic = text_of("T%07zu.TIC", number);
    subject += " D:\\TIC\\" + tic;
    plan.entry_lines += entry_line(prefix, tic_target_dir + tic);
    plan.tic_sources.push_back({tic, 1024 + random.below(5 * 1024)});
    ++files;
  }
  std::uint16_t net = to.point ? 240 : to.net, node = to.point ? 1 : to.node;
  plan.bytes = StoredMessageBuilder{}.with_subject(subject).to_node(net, node).with_attributes(attributes)
                   .with_text(kludges(to, number, immediate, random.below(2) == 0)).bytes();
  plan.taken = true;
  plan.queue_name = queue_name(to);
  plan.attached_files = files;
  return plan;
}

// Ordinary netmail with a body of 1 to 3 KB, a sent attach or an attach
// that arrived from elsewhere: all stay in the netmail directory.
PlannedMessage skipped(std::size_t number, Random& random) {
  Destination to = destination(random.below(180));
  std::uint32_t kind = random.below(4);
  StoredMessageBuilder message;
  message.to_node(to.net, to.node);
  std::string text = kludges(to, number, false, true);
  text.pop_back();
  if (kind < 2) {
    message.with_subject("Re: weekly nodelist segment").with_attributes(testing::local_bit | private_bit);
    std::size_t size = 1024 + random.below(2048);
    for (std::size_t line = 1; text.size() < size; ++line)
      text += text_of("Line %zu of message %zu: the segment went out as usual.\r", line, number);
  } else {
    message.with_subject(file_path('A', number));
    message.with_attributes(kind == 2 ? testing::local_attach | testing::sent_bit : testing::file_attached_bit);
  }
  PlannedMessage plan;
  plan.bytes = message.with_text(text + std::string(1, '\0')).bytes();
  return plan;
}

}  // namespace

std::uint32_t Random::below(std::uint32_t n) {
  state_ += 0x9E3779B97F4A7C15u;  // splitmix64
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return static_cast<std::uint32_t>((z ^ (z >> 31)) % n);
}

PlannedMessage plan_message(std::size_t number, Mix mix, Random& random) {
  PlannedMessage plan;
  std::uint32_t share = random.below(100);
  if (mix == Mix::taken_one_file)
    plan = attach(number, random, 1, false);
  else if (mix == Mix::skipped_only || share >= 80)
    plan = skipped(number, random);
  else if (share >= 70)
    plan = attach(number, random, 1, true);
  else
    plan = attach(number, random, 1 + (random.below(10) < 5 ? 0 : random.below(10) < 6 ? 1 : 2), false);
  plan.name = std::to_string(number) + ".MSG";
  return plan;
}

}  // namespace zandrell::bench
