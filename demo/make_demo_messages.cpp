// Writes the demo system's netmail: a handful of stored messages that show
// each priority, a point, a TIC copy and messages that are left alone.
// Usage: make_demo_messages NETMAIL-DIRECTORY

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace {

constexpr std::uint16_t crash = 0x0002, sent = 0x0008, attach = 0x0010, local = 0x0100, hold = 0x0200;

struct Demo {
  const char* file;
  const char* subject;
  std::uint16_t net, node, attributes;
  std::string text;
};

std::string kludge(const std::string& line) { return "\x01" + line + "\r"; }

std::string stored_message(const Demo& m) {
  std::string bytes(190, '\0');
  auto put = [&](std::size_t at, const std::string& s) { bytes.replace(at, s.size(), s); };
  auto word = [&](std::size_t at, std::uint16_t v) {
    bytes[at] = static_cast<char>(v & 0xFF);
    bytes[at + 1] = static_cast<char>(v >> 8);
  };
  put(0, "Demo Sysop");
  put(36, "Remote Sysop");
  put(72, m.subject);
  put(144, "20 Dec 26  20:00:00");
  word(166, m.node);
  word(168, 1);
  word(172, 240);
  word(174, m.net);
  word(186, m.attributes);
  return bytes + m.text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_demo_messages NETMAIL-DIRECTORY\n";
    return 2;
  }
  const std::string nul(1, '\0');
  const Demo demos[] = {
      {"1.MSG", "C:\\FILES\\NODELIST.ZIP", 240, 5, attach | local,
       kludge("INTL 2:240/5 2:240/1") + nul},
      {"2.MSG", "C:\\FILES\\URGENT.ZIP C:\\FILES\\README.TXT", 240, 7, attach | local | crash,
       kludge("INTL 2:240/7 2:240/1") + nul},
      {"3.MSG", "D:\\SHARE\\BIGFILE.ARJ", 105, 42, attach | local | hold,
       kludge("INTL 1:105/42 2:240/1") + kludge("MSGID: 2:240/1 1a2b3c4d") + nul},
      {"4.MSG", "C:\\OUT\\NEWS.ZIP", 240, 5, attach | local,
       kludge("INTL 2:240/5 2:240/1") + kludge("FLAGS IMM") + nul},
      {"5.MSG", "C:\\FILES\\POINTS.ZIP", 240, 1, attach | local,
       kludge("INTL 2:240/1 2:240/1") + kludge("TOPT 3") + nul},
      {"6.MSG", "C:\\FILES\\NODEDIFF.A12 C:\\TIC\\FILE0001.TIC", 240, 9, attach | local,
       kludge("INTL 2:240/9 2:240/1") + nul},
      {"7.MSG", "Hello", 240, 5, local,
       kludge("INTL 2:240/5 2:240/1") + "Hi there,\r\rthis is ordinary netmail, and stays.\r" + nul},
      {"8.MSG", "C:\\FILES\\OLD.ZIP", 240, 5, attach | local | sent,
       kludge("INTL 2:240/5 2:240/1") + nul},
  };
  std::filesystem::create_directories(argv[1]);
  for (const Demo& m : demos) {
    std::ofstream out(std::filesystem::path(argv[1]) / m.file, std::ios::binary);
    std::string bytes = stored_message(m);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::cerr << "cannot write " << m.file << "\n";
      return 1;
    }
  }
  return 0;
}
