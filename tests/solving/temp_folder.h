// A fresh folder under the system's temporary one for a test's files, removed with what it
// holds, and the whole contents of a file in and out:
//
//   TempFolder folder;  put(folder.file("a.csv"), "1;2\n");  contents(folder.file("a.csv"))
//     -> "1;2\n";  folder.names() -> {"a.csv"}
#pragma once

#include <dirent.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace gauss::testing {

struct TempFolder {
  std::string path;
  TempFolder() {
    char pattern[] = "/tmp/gauss-files-XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string file(const std::string& name) const { return path + "/" + name; }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    DIR* dir = ::opendir(path.c_str());
    while (const dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") {
        found.push_back(name);
      }
    }
    ::closedir(dir);
    return found;
  }
};

inline std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace gauss::testing
