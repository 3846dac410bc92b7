// The seed corpus of the fuzz targets (fuzz/corpus/<target>/) is made from
// the test fixtures. This test checks that the corpus in the tree is what
// the fixtures give; run it with ZANDRELL_WRITE_CORPUS=1 to write it anew.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/configuration_builder.h"
#include "support/reference_tree.h"
#include "support/stored_message_builder.h"

namespace zandrell::testing {
namespace {

std::vector<std::string> stored_messages() {
  std::vector<std::string> seeds;
  for (const ReferenceMessage& m : reference_messages()) seeds.push_back(m.bytes);
  seeds.push_back(StoredMessageBuilder{}
                      .with_subject("C:\\OUT\\A.ZIP D:\\NET\\IN\\AB.TIC")
                      .to_node(240, 5)
                      .with_text(control_line("INTL 2:240/5 2:240/1") + control_line("FLAGS IMM,CFM") + "\r\n" +
                                 control_line("Via 2:240/1 Zandrell"))
                      .bytes());
  seeds.push_back(StoredMessageBuilder{}
                      .with_subject("*.TIC ..\\X.TIC")
                      .to_node(240, 1)
                      .with_text(control_line("INTL 3:240/1 2:240/1") + control_line("TOPT 99999999999"))
                      .bytes());
  seeds.push_back(StoredMessageBuilder{}.with_attributes(file_attached_bit | sent_bit).with_subject("C:\\X").bytes());
  seeds.push_back(StoredMessageBuilder{}.with_subject("C:\\SHORT.ZIP").bytes().substr(0, 188));
  // Leftover bytes after the subject's NUL, a CR LF in a subject, a letter
  // after a short first line.
  seeds.push_back(StoredMessageBuilder{}
                      .with_subject(std::string("C:\\OUT\\A.ZIP\0\x1B[2J \r\nB.TIC\x7F", 25))
                      .to_node(240, 5)
                      .with_attributes(file_attached_bit)
                      .with_text(control_line("INTL 2:240/5 2:240/9") + control_line("MSGID: 2:240/9 1") + std::string(1, '\0'))
                      .bytes());
  seeds.push_back(StoredMessageBuilder{}
                      .with_subject("C:\\OUT\\A.ZIP\r\nN T C:\\X Y K")
                      .to_node(240, 5)
                      .with_text(control_line("INTL 2:240/5 2:240/1") + "Hi\r\rhere are the files\r")
                      .bytes());
  return seeds;
}

std::vector<std::string> configurations() {
  ConfigurationBuilder lower;
  lower.netmail_dir = "netmail/";
  lower.include_non_local = "Y";
  lower.default_zone = "&H2";
  lower.own(1, "2", "240", "5").own(2, "-1", "65535", "1.5");
  std::string lf_only = ConfigurationBuilder{}.text();
  for (std::size_t at; (at = lf_only.find("\r\n")) != std::string::npos;) lf_only.erase(at, 1);
  std::string too_few = ConfigurationBuilder{}.text();
  too_few.resize(too_few.rfind("\r\n", too_few.size() - 3) + 2);
  // A netmail directory holding a NUL byte, with and without its
  // separator: a directory no name reaches.
  ConfigurationBuilder nul_directory, nul_prefix;
  nul_directory.netmail_dir = std::string("NET\0MAIL\\", 9);
  nul_prefix.netmail_dir = std::string("NET\0MAIL", 8);
  return {ConfigurationBuilder{}.text(), lower.text(), lf_only, too_few, ConfigurationBuilder{}.text() + "\x1A", "\x1A",
          nul_directory.text(), nul_prefix.text()};
}

std::vector<std::string> numbers() {
  return {"2", "  -32768", "32767.5", "2.5", "-0.5", "1e4", "1D2", "&HFFFF", "&O777", "&Q17", "&B101", "&17", "&H",
          "65537", "99999999999", "4294967295.5", "+.5E+1", "-", ".", "\t\n12abc"};
}

std::map<std::string, std::vector<std::string>> seeds() {
  return {{"stored_message", stored_messages()}, {"read_settings", configurations()}, {"number_conversion", numbers()}};
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(SeedCorpus, IsWhatTheFixturesGive) {
  std::filesystem::path root = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "fuzz" / "corpus";
  bool write = std::getenv("ZANDRELL_WRITE_CORPUS") != nullptr;
  for (const auto& [target, list] : seeds()) {
    std::filesystem::path folder = root / target;
    if (write) {
      std::filesystem::remove_all(folder);
      std::filesystem::create_directories(folder);
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
      std::filesystem::path seed = folder / ("seed-" + std::to_string(i + 1));
      if (write) std::ofstream(seed, std::ios::binary).write(list[i].data(), static_cast<std::streamsize>(list[i].size()));
      EXPECT_TRUE(std::filesystem::exists(seed) && read_file(seed) == list[i])
          << seed << " differs from its fixture: run the test with ZANDRELL_WRITE_CORPUS=1 and commit the corpus";
    }
  }
}

}  // namespace
}  // namespace zandrell::testing
