// Shell links: header, item-ID list, link information, strings and extra data blocks, then
// the mapping of their paths to native ones.
#include "fuzz_common.h"
#include "platform/shortcut.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::ShellLink link;
  if (platform::parse_shell_link(fuzzing::bytes(data, size), &link)) {
    platform::link_path_to_native(link.target, "/tmp/links/a.lnk");
    platform::link_path_to_native(link.icon_location, "/tmp/links/a.lnk");
    platform::link_path_to_native(link.relative_path, "/tmp/links/a.lnk");
  }
  return 0;
}
