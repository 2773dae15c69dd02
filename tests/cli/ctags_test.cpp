// quarvel-cli --format ctags: one tags file for all files given (or found
// with -r), sorted, in Universal Ctags' extended format.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/cli_runner.h"

namespace {

namespace fs = std::filesystem;
using quarvel::test::Quote;
using quarvel::test::ReadFile;

// Each test gets a fresh temporary directory holding a small source tree, which SetUp writes and
// TearDown deletes. Tests may add files with Write, then call Run, which passes a command line
// through the shell and hands back what the program printed. The tests compare that text byte for
// byte with expected tags lines, so the fixture sources, their line numbers and the expectations
// must change together.
class Ctags : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so it needs a writable string; dir_ is
    // assigned only once the directory exists.
    std::string pattern = (fs::temp_directory_path() / "quarvel-ctags-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // LF, with the characters a search pattern must escape.
    Write("src/z.php",
          "<?php\n"
          "define('ROOT', '/var/www');\n"
          "interface Store {\n"
          "  const KIND = 'x';\n"
          "  function put($k);\n"
          "}\n"
          "function join_path($a, $b) { return $a . '/' . $b . '\\\\'; }\n");
    // CR LF: the pattern holds the line without its break.
    Write("src/lib/a.php",
          "<?php\r\n"
          "class Cache extends Base implements Store {\r\n"
          "  public static $items = array();\r\n"
          "  const TTL = '60';\r\n"
          "  function put($k) { }\r\n"
          "}\r\n");
    // Its class would show up as a NotPhp tag if -r read this file; the expected lists have none.
    Write("src/notes.txt", "<?php class NotPhp {}\n");
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(const std::string& name, const std::string& text) {
    // An ofstream does not create missing directories such as src/lib. Binary mode keeps the CR LF
    // and LF line ends exactly as written.
    fs::create_directories((dir_ / name).parent_path());
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }

  // Runs quarvel-cli in the test's directory; its standard output.
  std::string Run(const std::string& args, int expectedExit = 0) {
    // The cd makes relative names in `args` resolve inside dir_, so they appear in the tags as
    // given. `args` is not quoted, so the shell splits it into several arguments. Both output
    // files land in dir_ and are overwritten by the next run.
    const std::string command =
        "cd " + Quote(dir_.string()) + " && " + Quote(QUARVEL_CLI) + " " + args + " > out 2> err";
    const int status = std::system(command.c_str());
    // WEXITSTATUS has a meaning only if the shell exited normally. EXPECT is used because ASSERT
    // cannot return from a function with a result.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), expectedExit) << ReadFile(dir_ / "err");
    return ReadFile(dir_ / "out");
  }

  fs::path dir_;
};

const std::string kHeader =
    "!_TAG_FILE_FORMAT\t2\t/extended format; --format=1 will not append ;\" to lines/\n"
    "!_TAG_FILE_SORTED\t1\t/0=unsorted, 1=sorted, 2=foldcase/\n"
    "!_TAG_PROGRAM_NAME\tquarvel-cli\t//\n"
    "!_TAG_PROGRAM_VERSION\tPHP Quarvel 2.5\t//\n";

TEST_F(Ctags, ATreeGivesOneSortedTagsFileWithPathsAsGiven) {
  // The order is by byte, so capitals come first (TTL before items), and the two put tags follow
  // their paths. In a pattern each slash and backslash of the source line gets a backslash before
  // it.
  const std::string expected =
      kHeader +
      "Cache\tsrc/lib/a.php\t/^class Cache extends Base implements Store {$/;\"\tc\tline:2\n"
      "KIND\tsrc/z.php\t/^  const KIND = 'x';$/;\"\td\tline:4\tinterface:Store\n"
      "ROOT\tsrc/z.php\t/^define('ROOT', '\\/var\\/www');$/;\"\td\tline:2\n"
      "Store\tsrc/z.php\t/^interface Store {$/;\"\ti\tline:3\n"
      "TTL\tsrc/lib/a.php\t/^  const TTL = '60';$/;\"\td\tline:4\tclass:Cache\n"
      "items\tsrc/lib/a.php\t/^  public static $items = array();$/;\"\tv\tline:3\tclass:Cache\n"
      "join_path\tsrc/z.php\t/^function join_path($a, $b) { return $a . '\\/' . $b . "
      "'\\\\\\\\'; }$/;\"\tf\tline:7\n"
      "put\tsrc/lib/a.php\t/^  function put($k) { }$/;\"\tf\tline:5\tclass:Cache\n"
      "put\tsrc/z.php\t/^  function put($k);$/;\"\tf\tline:5\tinterface:Store\n";
  EXPECT_EQ(Run("--format ctags -r src"), expected);
  // The same with one thread or several, with the files named, and raw.
  EXPECT_EQ(Run("--format ctags -r -j 3 src"), expected);
  // z.php is named first, yet the sorted result is the same. Tags carry line numbers and no
  // offsets, so leaving the LF line ends alone changes nothing.
  EXPECT_EQ(Run("--format ctags --raw src/z.php src/lib/a.php"), expected);
}

TEST_F(Ctags, ALongLineIsCutAndAnUnreadableFileLeavesTheOthers) {
  Write("long.php", "<?php function far() { return '" + std::string(300, 'x') + "'; }\n");
  const std::string out = Run("--format ctags long.php missing.php", 2);
  // This drops as many bytes as the header has without comparing them; the first test checks its
  // text.
  const std::string line = out.substr(kHeader.size());
  // The pattern stops after 200 bytes of the line: 31 up to and including the quote, then 169 of
  // the 300 x. A cut pattern has no closing $, since it no longer reaches the line's end.
  EXPECT_EQ(line, "far\tlong.php\t/^<?php function far() { return '" + std::string(169, 'x') +
                      "/;\"\tf\tline:1\n");
  EXPECT_NE(ReadFile(dir_ / "err").find("missing.php"), std::string::npos);
}

TEST_F(Ctags, ClassesInterfacesAndFunctionsOfANamespaceNameIt) {
  // Two namespaces in one file, the braced form and the global block; a
  // define and the members keep their fields as they are.
  Write("ns.php",
        "<?php\n"
        "namespace App\\Model;\n"
        "use Other\\Thing as T;\n"
        "class User extends T { function name() { } }\n"
        "function helper() { }\n"
        "define('FLAG', 1);\n"
        "namespace Lib {\n"
        "  interface Store { }\n"
        "}\n"
        "namespace {\n"
        "  function global_one() { }\n"
        "}\n");
  const std::string out = Run("--format ctags ns.php").substr(kHeader.size());
  // FLAG stands inside App\Model but gets no namespace field, and the method name gets only its
  // class. The backslash in the namespace's name is doubled in the field.
  EXPECT_EQ(out,
            "FLAG\tns.php\t/^define('FLAG', 1);$/;\"\td\tline:6\n"
            "Store\tns.php\t/^  interface Store { }$/;\"\ti\tline:8\tnamespace:Lib\n"
            "User\tns.php\t/^class User extends T { function name() { } }$/;\"\tc\tline:4\t"
            "namespace:App\\\\Model\n"
            "global_one\tns.php\t/^  function global_one() { }$/;\"\tf\tline:11\n"
            "helper\tns.php\t/^function helper() { }$/;\"\tf\tline:5\tnamespace:App\\\\Model\n"
            "name\tns.php\t/^class User extends T { function name() { } }$/;\"\tf\tline:4\t"
            "class:User\n");
  // The tree and the JSON know nothing of namespaces.
  EXPECT_EQ(Run("ns.php").find("amespace"), std::string::npos);
}

}  // namespace
