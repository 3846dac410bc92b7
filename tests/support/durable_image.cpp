#include "support/durable_image.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace zandrell::testing {
namespace fs = std::filesystem;
namespace {

std::optional<FileIdentity> identity_of(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Written in place: the file stays itself.
void put_bytes(const fs::path& path, const std::string& bytes) {
  fs::perms before = fs::status(path).permissions();
  fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
  {
    std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) ADD_FAILURE() << "the power cut could not put back " << path;
  }
  fs::permissions(path, before);
}

// What is below a root at one moment: each directory's names, each file's
// bytes and time.
struct Snapshot {
  std::map<FileIdentity, std::map<std::string, FileIdentity>> names;
  std::map<FileIdentity, std::tuple<fs::path, std::string, fs::file_time_type>> files;
};

}  // namespace

DurableImage::DurableImage(fs::path root, Unflushed unflushed) : root_(std::move(root)), unflushed_(unflushed) {
  std::string pattern = root_.string() + ".durable-XXXXXX";
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  keep_ = pattern;
  std::vector<fs::path> directories = {root_};
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root_))
    if (entry.is_directory() && !entry.is_symlink()) directories.push_back(entry.path());
  for (const fs::path& directory : directories) {
    Names names = names_in(directory);
    for (const auto& [name, file] : names) {
      keep(file, directory / name);
      files_[file] = {bytes_of(directory / name), fs::last_write_time(directory / name), {}};
    }
    directories_[*identity_of(directory)] = {directory, std::move(names)};
  }
}

DurableImage::~DurableImage() {
  std::error_code ignored;
  fs::remove_all(keep_, ignored);
}

DurableImage::Names DurableImage::names_in(const fs::path& directory) {
  Names names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory))
    if (entry.is_regular_file() && !entry.is_symlink())
      if (auto file = identity_of(entry.path())) names[entry.path().filename().string()] = *file;
  return names;
}

fs::path DurableImage::kept(FileIdentity file) const {
  return keep_ / (std::to_string(file.volume) + "-" + std::to_string(file.index));
}

void DurableImage::keep(FileIdentity file, const fs::path& at) {
  if (!fs::exists(kept(file))) fs::create_hard_link(at, kept(file));
}

DurableImage::FileState* DurableImage::state_of(FileIdentity file) {
  if (auto known = files_.find(file); known != files_.end()) return &known->second;
  for (const auto& [id, directory] : directories_)
    for (const auto& [name, found] : names_in(directory.path))
      if (found == file) {
        keep(file, directory.path / name);
        // Not there when the image was taken, nor made by another program:
        // the run made it, and nothing of it is durable yet.
        return &files_[file];
      }
  return nullptr;
}

void DurableImage::wrote(FileIdentity file, std::uint64_t offset, std::string_view bytes) {
  if (FileState* state = state_of(file)) state->since.push_back({false, offset, std::string(bytes)});
}

void DurableImage::truncated(FileIdentity file, std::uint64_t length) {
  if (FileState* state = state_of(file)) state->since.push_back({true, length, {}});
}

void DurableImage::flushed(FileIdentity file) {
  FileState* state = state_of(file);
  if (!state) return;
  state->bytes = bytes_of(kept(file));
  state->modified = fs::last_write_time(kept(file));
  state->since.clear();
}

void DurableImage::flushed_directory(FileIdentity directory) {
  auto found = directories_.find(directory);
  if (found == directories_.end()) {
    ADD_FAILURE() << "a directory flushed outside " << root_;
    return;
  }
  found->second.names = names_in(found->second.path);
  for (const auto& [name, file] : found->second.names) state_of(file);
}

void DurableImage::other_program(const std::function<void()>& act) {
  auto look = [this] {
    Snapshot now;
    for (const auto& [id, directory] : directories_) {
      now.names[id] = names_in(directory.path);
      for (const auto& [name, file] : now.names[id]) {
        fs::path path = directory.path / name;
        now.files[file] = {path, bytes_of(path), fs::last_write_time(path)};
      }
    }
    return now;
  };
  Snapshot before = look();
  act();
  Snapshot after = look();
  for (const auto& [id, names] : after.names)
    if (names != before.names[id]) {
      directories_[id].names = names;
      for (const auto& [name, file] : names) keep(file, directories_[id].path / name);
    }
  for (const auto& [file, now] : after.files) {
    auto was = before.files.find(file);
    if (was != before.files.end() && std::get<1>(was->second) == std::get<1>(now) &&
        std::get<2>(was->second) == std::get<2>(now))
      continue;
    keep(file, std::get<0>(now));
    files_[file] = {std::get<1>(now), std::get<2>(now), {}};
  }
}

std::string DurableImage::image_of(const FileState& state) const {
  std::string image = state.bytes;
  if (unflushed_ == Unflushed::lost) return image;
  for (const Change& change : state.since) {
    if (change.cut) {
      image.resize(std::min<std::size_t>(image.size(), change.at));
      continue;
    }
    std::string_view reached = std::string_view(change.bytes).substr(0, change.bytes.size() / 2);
    std::size_t at = static_cast<std::size_t>(change.at);
    if (image.size() < at + reached.size()) image.resize(at + reached.size(), '\0');
    image.replace(at, reached.size(), reached);
  }
  return image;
}

void DurableImage::cut() {
  std::set<FileIdentity> named;
  for (const auto& [id, directory] : directories_) {
    for (const auto& [name, file] : names_in(directory.path)) {
      auto durable = directory.names.find(name);
      if (durable == directory.names.end() || durable->second != file) fs::remove(directory.path / name);
    }
    for (const auto& [name, file] : directory.names) {
      named.insert(file);
      if (!fs::exists(directory.path / name)) fs::create_hard_link(kept(file), directory.path / name);
    }
  }
  for (const FileIdentity& file : named) {
    const FileState& state = files_[file];
    std::string image = image_of(state);
    if (bytes_of(kept(file)) != image) put_bytes(kept(file), image);
    if (state.modified) fs::last_write_time(kept(file), *state.modified);
  }
}

}  // namespace zandrell::testing
