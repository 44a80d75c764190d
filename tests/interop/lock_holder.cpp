// Another program holding a byte-range lock on a table, as the host does, for the tests that
// run across systems:
//
//   lock_holder PATH POS LEN
//
// opens PATH read-write (deny-none) through the file layer, locks [POS, POS + LEN), prints
// "ready" (or "failed CODE") and holds both until its standard input ends.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "storage/file.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args = platform::program_arguments(argc, argv);
  if (args.size() != 3) {
    std::fprintf(stderr, "usage: lock_holder PATH POS LEN\n");
    return 2;
  }
  std::unique_ptr<storage::File> file;
  int rc = storage::native_file_system().open(args[0], storage::OpenMode::read_write,
                                              storage::ShareMode::deny_none, &file);
  if (rc == 0) rc = file->lock(std::atoll(args[1].c_str()), std::atoll(args[2].c_str()));
  if (rc == 0)
    std::printf("ready\n");
  else
    std::printf("failed %d\n", rc);
  std::fflush(stdout);
  char c;
  while (std::fread(&c, 1, 1, stdin) == 1) {
  }
  return rc == 0 ? 0 : 1;
}
