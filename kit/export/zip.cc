#include "export/zip.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kitio.h"

namespace kit {

namespace {

// The CRC-32 that zip archives carry for each file (the polynomial of IEEE 802.3).
uint32_t crc32(const std::string& data) {
  static uint32_t table[256];
  if (table[1] == 0)
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

struct Entry {
  std::string name;  // "data/", "data/sample/1.in"
  std::string data;
  bool folder = false;
  bool executable = false;
  uint32_t crc = 0, offset = 0;
};

// 1 January 1980, 00:00, the first date a zip archive can hold.
const uint32_t fixed_time = 0, fixed_date = (0 << 9) | (1 << 5) | 1;

// The header fields a local entry and its central record share, from "version needed" on.
void common_fields(std::string& out, const Entry& e) {
  put16(out, 20);  // version needed: 2.0
  put16(out, 0x0800);  // the names are UTF-8
  put16(out, 0);       // stored
  put16(out, fixed_time);
  put16(out, fixed_date);
  put32(out, e.crc);
  put32(out, static_cast<uint32_t>(e.data.size()));
  put32(out, static_cast<uint32_t>(e.data.size()));
  put16(out, static_cast<uint32_t>(e.name.size()));
  put16(out, 0);  // no extra field
}

std::string archive(std::vector<Entry>& entries) {
  std::string out;
  for (Entry& e : entries) {
    e.offset = static_cast<uint32_t>(out.size());
    put32(out, 0x04034b50);
    common_fields(out, e);
    out += e.name + e.data;
  }
  const uint32_t central = static_cast<uint32_t>(out.size());
  for (const Entry& e : entries) {
    put32(out, 0x02014b50);
    put16(out, (3 << 8) | 20);  // made on Unix, so the modes below count
    common_fields(out, e);
    put16(out, 0);  // no comment
    put16(out, 0);  // disk 0
    put16(out, 0);  // no internal attributes
    uint32_t mode = e.folder ? 040755 : e.executable ? 0100755 : 0100644;
    put32(out, (mode << 16) | (e.folder ? 0x10 : 0));
    put32(out, e.offset);
    out += e.name;
  }
  const uint32_t size = static_cast<uint32_t>(out.size()) - central;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<uint32_t>(entries.size()));
  put16(out, static_cast<uint32_t>(entries.size()));
  put32(out, size);
  put32(out, central);
  put16(out, 0);
  return out;
}

bool collect(const std::string& folder, const std::string& prefix, std::vector<Entry>& entries, std::string& error) {
  for (const std::string& name : kitio::entries(folder)) {
    const std::string path = folder + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return error = "cannot read " + path + ": " + std::strerror(errno), false;
    Entry e;
    e.name = prefix + name;
    if (S_ISDIR(st.st_mode)) {
      e.name += "/";
      e.folder = true;
      entries.push_back(e);
      if (!collect(path, e.name, entries, error)) return false;
      continue;
    }
    if (int fail = kitio::read_whole(path, e.data)) return error = "cannot read " + path + ": " + std::strerror(fail), false;
    e.executable = (st.st_mode & 0111) != 0;
    e.crc = crc32(e.data);
    entries.push_back(e);
  }
  return true;
}

}  // namespace

bool write_zip(const std::string& folder, const std::string& zip_path, std::string& error) {
  std::vector<Entry> entries;
  if (!collect(folder, "", entries, error)) return false;
  std::string bytes = archive(entries);
  // The classic archive's sizes and offsets are 32 bits and its counts 16: a package is far
  // below both, and one that is not is said, not cut.
  if (bytes.size() >= 0xFFFFFFFFu || entries.size() >= 0xFFFF)
    return error = "the package is too large for a zip archive", false;
  int fd = open(zip_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return error = "cannot write " + zip_path + ": " + std::strerror(errno), false;
  kitio::Out out(fd);
  out.put(bytes);
  if (!out.close()) return error = "cannot write " + zip_path + ": " + std::strerror(out.error()), false;
  return true;
}

}  // namespace kit
