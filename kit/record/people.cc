/*
 * Turns the contestants CSV into a list of people in file order, stopping at the first bad line.
 * The file is read up to a size limit, then one cursor hands out records, the header first, and
 * each later record is checked before it joins the list. An error message grows outwards: the
 * reason, then the line, then the path. After a failed parse the list still holds the rows
 * accepted so far, so the result must be looked at before the list.
 */
#include "record/people.h"

#include <fstream>
#include <set>

namespace kit {

namespace {

// RFC 4180's records, one at a time, with the line each starts on.
class Records {
 public:
  explicit Records(const std::string& text) : t_(text) {}
  bool at_end() const { return at_ >= t_.size(); }
  long line() const { return line_; }
  // The next record's fields; false with `error` when a quoted field is not closed or a
  // quote stands inside a field.
  bool next(std::vector<std::string>& fields, std::string& error) {
    fields.assign(1, "");
    for (;;) {
      if (at_ >= t_.size()) return true;
      const char c = t_[at_];
      // A CR ends a record only when LF follows. Alone it becomes part of the field, and
      // good_field() then refuses it as a control character.
      if (c == '\n' || (c == '\r' && at_ + 1 < t_.size() && t_[at_ + 1] == '\n')) {
        at_ += c == '\r' ? 2 : 1;
        ++line_;
        return true;
      }
      if (c == ',') {
        fields.emplace_back();
        ++at_;
      } else if (c == '"' && fields.back().empty()) {
        if (!quoted(fields.back(), error)) return false;
      } else if (c == '"') {
        return error = "a quote inside a field that does not start with one", false;
      } else {
        fields.back() += c;
        ++at_;
      }
    }
  }

 private:
  // A field in quotes, from its opening quote to its closing one.
  bool quoted(std::string& field, std::string& error) {
    for (++at_; at_ < t_.size(); ++at_) {
      // Line ends inside quotes are counted too, so later messages keep the file's own line
      // numbers.
      if (t_[at_] == '\n') ++line_;
      if (t_[at_] != '"') {
        field += t_[at_];
      } else if (at_ + 1 < t_.size() && t_[at_ + 1] == '"') {
        // A doubled quote stands for one: "a ""b""" is read as a "b".
        field += '"';
        ++at_;
      } else {
        ++at_;
        if (at_ < t_.size() && t_[at_] != ',' && t_[at_] != '\n' && t_[at_] != '\r')
          return error = "text after a closing quote", false;
        return true;
      }
    }
    return error = "a quote that is never closed", false;
  }

  // A reference, so the text must outlive the cursor.
  const std::string& t_;
  std::size_t at_ = 0;
  long line_ = 1;
};

// A field that the page and the console can show as it is.
bool good_field(const std::string& f, const char* what, std::string& error) {
  if (readable_utf8(f)) return true;
  return error = std::string("the ") + what + " is not UTF-8 text without control characters: " + printable(f), false;
}

bool person_of_fields(const std::vector<std::string>& f, Person& p, std::string& error) {
  if (f.size() != 3) return error = "3 fields (folder, name, school) wanted, " + std::to_string(f.size()) + " found", false;
  if (f[0].empty()) return error = "no folder", false;
  if (!good_field(f[0], "folder", error) || !good_field(f[1], "name", error) || !good_field(f[2], "school", error))
    return false;
  p = {f[0], f[1], f[2]};
  return true;
}

}  // namespace

bool parse_people(const std::string& text, std::vector<Person>& people, std::string& error) {
  people.clear();
  Records in(text);
  std::vector<std::string> fields;
  const long first = in.line();
  if (!in.next(fields, error)) return error = "line " + std::to_string(first) + ": " + error, false;
  // A spreadsheet may begin its file with the byte order mark.
  if (fields[0].rfind("\xef\xbb\xbf", 0) == 0) fields[0].erase(0, 3);
  if (fields != std::vector<std::string>{"folder", "name", "school"})
    return error = "line 1: the header line must be folder,name,school", false;
  std::set<std::string> seen;
  while (!in.at_end()) {
    // Taken before next(), which moves the count on; a record that spans lines is reported by its
    // first.
    const long line = in.line();
    Person p;
    if (!in.next(fields, error)) return error = "line " + std::to_string(line) + ": " + error, false;
    if (fields.size() == 1 && fields[0].empty()) continue;  // an empty line
    if (!person_of_fields(fields, p, error)) return error = "line " + std::to_string(line) + ": " + error, false;
    if (!seen.insert(p.folder).second)
      return error = "line " + std::to_string(line) + ": the folder " + shown_name(p.folder) + " is named again", false;
    people.push_back(p);
  }
  return true;
}

bool read_people(const std::string& path, std::vector<Person>& people, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return error = shown_name(path) + ": cannot read it", false;
  // One byte over the limit, so that a file of exactly the limit can be told from a larger one. A
  // shorter file sets eof and fail, which is why only bad() counts as an error below.
  std::string text(people_file_bytes + 1, '\0');
  in.read(&text[0], static_cast<std::streamsize>(text.size()));
  if (in.bad()) return error = shown_name(path) + ": cannot read it", false;
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > people_file_bytes)
    return error = shown_name(path) + ": larger than " + std::to_string(people_file_bytes / 1024 / 1024) + " MiB", false;
  if (!parse_people(text, people, error)) return error = shown_name(path) + ":" + error.substr(5), false;
  return true;
}

}  // namespace kit
