// Stand-in for the configuration tool that the installer starts. What the real tool
// does with the configuration is outside our system; this one appends one line per
// start to the file named by VXCFG_RECORD:
//   <tool name> TAB <working directory> TAB <argument 1> TAB <argument 2> ...
// so tests can see which tool was started, from where and with what.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  const char* file = std::getenv("VXCFG_RECORD");
  if (!file || !*file) return 0;
  std::error_code error;
  std::string line = std::string(VXCFG_NAME) + "\t" + std::filesystem::current_path(error).string();
  for (int i = 1; i < argc; ++i) line += std::string("\t") + argv[i];
  line += "\n";
  // One write of the whole line, so concurrent starts never interleave within a line.
  std::FILE* out = std::fopen(file, "ab");
  if (!out) return 1;
  const bool written = std::fwrite(line.data(), 1, line.size(), out) == line.size();
  return std::fclose(out) == 0 && written ? 0 : 1;
}
