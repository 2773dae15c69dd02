// A tags file for Vim and other editors: Universal Ctags' extended format,
// one line per class, interface, function, method, constant and member
// variable, sorted, with the line's text as search pattern.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

class TPHPSource;

// The tag lines (without line break, unsorted) of the analysed `source`
// read from `path`, which goes into each line as given:
//   NAME<TAB>PATH<TAB>/^LINE$/;"<TAB>KIND<TAB>line:N[<TAB>class:C|interface:I|namespace:N]
// (a namespace for classes, interfaces and functions declared inside one)
std::vector<std::string> CtagsEntries(const TPHPSource& source, std::string_view path);

// The whole tags file: the header lines, then `entries` sorted bytewise,
// each line ending in LF.
std::string FormatCtagsFile(std::vector<std::string> entries);

// Gathers the entries of several files (from several threads) for one
// tags file.
class TTagsFile {
 public:
  void Add(std::vector<std::string> entries);
  std::string Text();

 private:
  std::mutex mutex_;
  std::vector<std::string> entries_;
};

}  // namespace quarvel
