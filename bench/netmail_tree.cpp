#include "netmail_tree.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/configuration_builder.h"

namespace zandrell::bench {
namespace {

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path.string());
  bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ok = ::close(fd) == 0 && ok;
  if (!ok) throw std::runtime_error("cannot write " + path.string());
}

// A TIC file of `size` bytes, as a tosser writes one.
std::string tic_text(const TicSource& tic) {
  std::string text = "Area NODEDIFF\r\nOrigin 2:240/1\r\nFrom 2:240/1\r\nFile " + tic.name + "\r\nDesc ";
  while (text.size() + 2 < tic.size) text += "weekly nodelist difference ";
  text.resize(tic.size - 2);
  return text + "\r\n";
}

// Waits (up to ten seconds) until no disk has had a request in flight for
// a whole second: the write-back of the tree just built, and the discards
// of the tree removed before it, must not be charged to the run.
void settle_disks() {
  int quiet = 0;
  for (int poll = 0; poll < 100 && quiet < 10; ++poll) {
    std::ifstream stats("/proc/diskstats");
    if (!stats) return;
    long in_flight = 0;
    for (std::string line; std::getline(stats, line);) {
      std::istringstream fields(line);
      std::string word;
      for (int i = 0; i < 12 && fields >> word; ++i)
        if (i == 11) in_flight += std::stol(word);
    }
    quiet = in_flight == 0 ? quiet + 1 : 0;
    ::usleep(100'000);
  }
}

std::string configuration() {
  testing::ConfigurationBuilder config;
  config.first_line = "Zandrell benchmark system";
  config.netmail_dir = "NETMAIL\\";
  config.queue_dir = "QUEUE\\";
  config.attach_source_dir = "TICIN\\";
  config.attach_target_dir = tic_target_dir;
  config.include_non_local = "N";
  config.default_zone = "2";
  config.own(0, "2", "240", "1").own(1, "1", "240", "100").own(2, "2", "240", "2");
  return config.text();
}

}  // namespace

ExpectedRun write_netmail_tree(const std::filesystem::path& root, std::size_t count, Mix mix) {
  for (const char* directory : {"NETMAIL", "QUEUE", "TICIN", "TICOUT"}) std::filesystem::create_directory(root / directory);
  write_file(root / "ZANDRELL.CFG", configuration());

  ExpectedRun expected;
  expected.messages = count;
  Random random(count * 7919 + static_cast<std::size_t>(mix));
  for (std::size_t number = 1; number <= count; ++number) {
    PlannedMessage plan = plan_message(number, mix, random);
    write_file(root / "NETMAIL" / plan.name, plan.bytes);
    for (const TicSource& tic : plan.tic_sources) {
      write_file(root / "TICIN" / tic.name, tic_text(tic));
      expected.tic_copies.emplace_back(tic.name, tic.size);
    }
    if (plan.taken) {
      expected.taken.push_back(plan.name);
      expected.queue_files[plan.queue_name] += plan.entry_lines;
      expected.attached_files += plan.attached_files;
    } else {
      expected.kept.emplace_back(plan.name, plan.bytes.size());
    }
  }
  // "Reading Netmail Messages", then "No Messages to Process", or
  // "Writing Queue Entries." and one line per attached file.
  expected.exit_code = expected.taken.empty() ? 1 : 0;
  expected.log_lines = 2 + expected.attached_files;
  ::sync();
  settle_disks();
  return expected;
}

}  // namespace zandrell::bench
