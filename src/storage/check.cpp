/*
 * Checks a table file and its side file against the format's rules and returns one readable line
 * per problem found. check_table reads the whole table deciphered, then checks the header, the
 * password digest, the field descriptors and each record's id and block references. The references
 * are collected and handed, with the side file's bytes, to Checker::check_side. That walks every
 * chain and then the free list, claiming each block in one owner map, so a block reached twice,
 * never reached or past the end is reported. Checker only accumulates lines; its version must be
 * set before check_side runs, and fatal problems return early with whatever was found so far.
 */
#include "storage/check.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/ascii.h"
#include "storage/cipher.h"
#include "storage/error.h"
#include "storage/filename.h"
#include "storage/format.h"

namespace storage {
namespace {

// Reads the whole file, deciphered from kCipherStart on; false when it cannot be opened, its
// length is negative, or the read returns other than the full length.
bool read_all(FileSystem& fs, const std::string& path, std::string_view password,
              std::string* out) {
  std::unique_ptr<File> raw;
  if (fs.open(path, OpenMode::read_only, ShareMode::deny_none, &raw) != 0) return false;
  EncipheredFile f(std::move(raw), password, kCipherStart);
  int64_t len = f.length();
  if (len < 0) return false;
  out->assign(static_cast<size_t>(len), '\0');
  return f.read_at(0, out->data(), out->size()) == len;
}

class Checker {
 public:
  std::vector<std::string> problems;

  void add(std::string s) { problems.push_back(std::move(s)); }

  // Reports the first byte of bytes[from, to) that is not 0: "<before><offset><after>".
  void expect_zero(const unsigned char* bytes, int from, int to, const std::string& before,
                   const char* after = " is not 0") {
    for (int k = from; k < to; ++k) {
      if (bytes[k] != 0) {
        add(before + std::to_string(k) + after);
        return;
      }
    }
  }

  // The bytes create writes as 0 and no operation writes at all: in a table made by create a
  // byte there that is not 0 was written where no write belongs.
  void check_created_table(const unsigned char* p, bool prot, int32_t fc) {
    // Bytes 8-15 and 61 up to the header's end are always checked; the digest bytes from
    // kDigestOffset up to 61 hold a value in a protected table, so only a plain table must have
    // them 0.
    expect_zero(p, 8, 16, "table header: reserved byte ");
    if (!prot) expect_zero(p, kDigestOffset, 61, "table header: reserved byte ");
    expect_zero(p, 61, kHeaderSize, "table header: reserved byte ");
    for (int32_t i = 0; i < fc; ++i) {
      const unsigned char* d = p + kDescriptorsOffset + int64_t{i} * kDescriptorSize;
      std::string where = "field " + std::to_string(i + 1);
      // The name's terminating 0 is sought within its first 17 bytes; with none, check_table
      // reports the name unterminated and nothing is checked here.
      const void* z = std::memchr(d, 0, 17);
      if (z) {
        int end = static_cast<int>(static_cast<const unsigned char*>(z) - d);
        expect_zero(d, end, 20, where + ": name byte ", " after its end is not 0");
      }
      expect_zero(d, 32, kDescriptorSize, where + ": reserved byte ");
    }
  }

  void check_side(const std::string& side, const std::vector<std::pair<std::string, int32_t>>& refs,
                  bool as_created) {
    if (side.size() < kSideHeaderSize || std::memcmp(side.data(), kSideMagic, 4) != 0) {
      add("side file: not a side file");
      return;
    }
    const auto* s = reinterpret_cast<const unsigned char*>(side.data());
    if (as_created) {
      expect_zero(s, 8, 16, "side file: reserved byte ");
      expect_zero(s, 28, kSideHeaderSize, "side file: reserved byte ");
      // Clamped to the file's length, so a side file shorter than one block is never read past its
      // end.
      int block0 = static_cast<int>(std::min<size_t>(side.size(), kBlockSize));
      expect_zero(s, kSideHeaderSize, block0, "side file: reserved byte ");
    }
    // The header holds block_count at 16, free_block_count at 20 and free_list_head at 24; the
    // version at 4 is compared with the table's.
    int32_t blocks = get_i32(s + 16), free_count = get_i32(s + 20), head = get_i32(s + 24);
    if (get_i32(s + 4) != version) add("side file: format_version differs from the table's");
    // With no block counted, nothing can be walked, so the check stops here.
    if (blocks < 1) {
      add("side file: block_count " + std::to_string(blocks) + " below 1");
      return;
    }
    // free_count equal to blocks is out of range because block 0, the header, is never free.
    if (free_count < 0 || free_count >= blocks) {
      add("side file: free_block_count " + std::to_string(free_count) + " out of range");
    }
    if (head < 0 || head >= blocks)
      add("side file: free_list_head " + std::to_string(head) + " out of range");
    if (static_cast<int64_t>(side.size()) != int64_t{blocks} * kBlockSize) {
      add("side file: length " + std::to_string(side.size()) +
          " is not block_count × 512 = " + std::to_string(int64_t{blocks} * kBlockSize));
    }
    // Walks use the blocks actually present, not the header's count: with block_count 10 but a
    // 2048-byte file, present is 4 and blocks 4-9 are reported outside.
    int32_t present = static_cast<int32_t>(std::min<int64_t>(blocks, side.size() / kBlockSize));
    auto block = [&](int32_t n) { return s + int64_t{n} * kBlockSize; };
    // True when the block's data bytes from index `used` to kBlockData are all 0.
    auto zero_from = [&](int32_t n, int32_t used) {
      const unsigned char* d = block(n) + kBlockHeaderSize;
      for (int k = used; k < kBlockData; ++k) {
        if (d[k] != 0) return false;
      }
      return true;
    };
    // owner of each block: "" free, else the chain's name
    std::map<int32_t, std::string> owner;
    // A chain starts at its record's reference and ends at link 0; emplace claims each block for
    // this chain, so meeting a block already claimed, by any chain or the free list, reports the
    // clash and stops the walk.
    for (const auto& [name, ref] : refs) {
      int32_t prev = 0;
      int32_t steps = 0;
      for (int32_t n = ref; n != 0;) {
        std::string where = name + ": block " + std::to_string(n);
        if (n < 1 || n >= present) {
          add(where + " outside the side file");
          break;
        }
        auto [it, fresh] = owner.emplace(n, name);
        if (!fresh) {
          add(where +
              (it->second.empty() ? " is also on the free list" : " is also in " + it->second));
          break;
        }
        if (++steps > present) {
          add(name + ": the chain has a cycle");
          break;
        }
        const unsigned char* b = block(n);
        int32_t used = get_i32(b + 8);
        // Each block's prev_block must name the block before it in the chain, and 0 for the first.
        if (get_i32(b) != prev)
          add(where + ": prev_block " + std::to_string(get_i32(b)) + ", not " +
              std::to_string(prev));
        // used_bytes must lie in 1..kBlockData; only then are the bytes after the used ones
        // checked for zero.
        if (used < 1 || used > kBlockData) {
          add(where + ": used_bytes " + std::to_string(used));
        } else if (!zero_from(n, used)) {
          add(where + ": bytes after the used ones are not 0");
        }
        prev = n;
        n = get_i32(b + 4);
      }
    }
    // The free list. The head's prev_block may still name the block that was taken off
    // the list before it; every other link is exact.
    int32_t listed = 0, prev = 0;
    // Free blocks are claimed with an empty owner, so a message can tell a chain block on the list
    // from the list returning to itself.
    for (int32_t n = head; n != 0;) {
      std::string where = "free list: block " + std::to_string(n);
      if (n < 1 || n >= present) {
        add(where + " outside the side file");
        break;
      }
      auto [it, fresh] = owner.emplace(n, "");
      if (!fresh) {
        add(where + (it->second.empty() ? " listed twice (a cycle)" : " is also in " + it->second));
        break;
      }
      const unsigned char* b = block(n);
      if (prev != 0 && get_i32(b) != prev)
        add(where + ": prev_block " + std::to_string(get_i32(b)) + ", not " + std::to_string(prev));
      if (get_i32(b + 8) != 0) add(where + ": used_bytes is not 0");
      // A free block must hold no data at all, so its whole data area is checked from index 0.
      if (!zero_from(n, 0)) add(where + ": data is not zeroed");
      ++listed;
      prev = n;
      n = get_i32(b + 4);
    }
    // A walk stopped early leaves listed short, so a broken list is also reported here as a count
    // mismatch.
    if (listed != free_count) {
      add("side file: free_block_count " + std::to_string(free_count) + " but " +
          std::to_string(listed) + " blocks on the free list");
    }
    // Block 0 is the header and is never owned, so leaks are sought from block 1.
    for (int32_t n = 1; n < present; ++n) {
      if (!owner.count(n))
        add("side file: block " + std::to_string(n) + " is neither in a chain nor free (leaked)");
    }
    // count is tested first so that operator[] never inserts an entry; a free last block means the
    // file was not shortened after freeing it.
    if (present > 1 && owner.count(present - 1) && owner[present - 1].empty()) {
      add("side file: the last block " + std::to_string(present - 1) + " is free (not trimmed)");
    }
  }

  // The table's format_version, set by check_table before check_side compares the side header
  // against it.
  int32_t version = 0;
};

}  // namespace

std::vector<std::string> check_table(FileSystem& fs, const std::string& path_in,
                                     std::string_view password, const CheckOptions& options) {
  Checker c;
  // Found ignoring case; when no such file exists the exact path is kept, so the read fails and is
  // reported as unreadable.
  std::string path = fs.find_ignoring_case(table_file_path(path_in));
  if (path.empty()) path = table_file_path(path_in);
  std::string t;
  if (!read_all(fs, path, password, &t)) {
    c.add("table file: cannot be read");
    return c.problems;
  }
  const auto* p = reinterpret_cast<const unsigned char*>(t.data());
  if (t.size() < kHeaderSize + 4) {
    c.add("table file: shorter than its header");
    return c.problems;
  }
  bool prot = std::memcmp(p, kProtectedMagic, 4) == 0;
  if (!prot && std::memcmp(p, kPlainMagic, 4) != 0) {
    c.add("table file: magic is neither WEDB nor WCDB");
    return c.problems;
  }
  // The stored digest is read up to its terminating 0, at most 33 bytes, and compared
  // case-insensitively; an empty password never opens a protected table.
  if (prot) {
    std::string digest(reinterpret_cast<const char*>(p + kDigestOffset),
                       strnlen(reinterpret_cast<const char*>(p + kDigestOffset), 33));
    std::string want = password_digest(password);
    if (password.empty() || !platform::ascii_iequal(digest, want)) {
      c.add("table file: wrong password");
      return c.problems;
    }
  }
  c.version = get_i32(p + 4);
  int32_t count = get_i32(p + 16), next_id = get_i32(p + 20), rs = get_i32(p + 24);
  int32_t fc = get_i32(p + kFieldCountOffset);
  if (c.version > kFormatVersion)
    c.add("table file: format_version " + std::to_string(c.version) + " too high");
  if (rs <= 0) c.add("table file: record_size " + std::to_string(rs));
  if (count < 0) c.add("table file: record_count " + std::to_string(count));
  if (next_id < 1) c.add("table file: next_record_id " + std::to_string(next_id));
  // The field table must fit inside the file; the product is taken in 64 bits so a huge
  // field_count cannot overflow.
  if (fc <= 0 ||
      kDescriptorsOffset + int64_t{fc} * kDescriptorSize > static_cast<int64_t>(t.size())) {
    c.add("table file: field table missing or field_count " + std::to_string(fc));
    return c.problems;
  }
  if (options.as_created) c.check_created_table(p, prot, fc);
  // Without a positive record size and a non-negative count the records cannot be located, so only
  // the header and field problems are returned.
  if (rs <= 0 || count < 0) return c.problems;
  int64_t data_start = kDescriptorsOffset + int64_t{fc} * kDescriptorSize;
  struct F {
    std::string name;
    int32_t type, offset;
  };
  std::vector<F> chains;
  for (int32_t i = 0; i < fc; ++i) {
    const unsigned char* d = p + kDescriptorsOffset + int64_t{i} * kDescriptorSize;
    std::string where = "field " + std::to_string(i + 1);
    const void* z = std::memchr(d, 0, 17);
    int32_t type = get_i32(d + 20), off = get_i32(d + 24), size = get_i32(d + 28);
    if (!z) c.add(where + ": name not terminated within 16 bytes");
    // An unknown type leaves the width unknown, so the descriptor's remaining checks are skipped.
    if (type < kByte || type > kMemo) {
      c.add(where + ": type " + std::to_string(type));
      continue;
    }
    if (off < 0) c.add(where + ": offset " + std::to_string(off));
    // A text field needs a positive size; every other field must end within the record, with its
    // width from field_width.
    if (type == kText && size <= 0)
      c.add(where + ": text size " + std::to_string(size));
    else if (off >= 0 && int64_t{off} + field_width(type, size) > rs)
      c.add(where + ": reaches past the record");
    // Only chain-type fields whose 4-byte reference lies wholly within the record are followed.
    if (is_chain_type(type) && off >= 0 && int64_t{off} + 4 <= rs)
      chains.push_back({"field " + std::to_string(i + 1), type, off});
  }
  // Expected length is data_start + count × rs: with data_start 100 and 3 records of 50 bytes,
  // 250.
  int64_t want_len = data_start + int64_t{count} * rs;
  if (static_cast<int64_t>(t.size()) != want_len) {
    c.add("table file: length " + std::to_string(t.size()) + ", but record_count " +
          std::to_string(count) + " needs " + std::to_string(want_len));
  }
  // Only records both counted and wholly in the file are read, so a partial last record is
  // skipped.
  int64_t present = std::min<int64_t>(count, (static_cast<int64_t>(t.size()) - data_start) / rs);
  std::vector<std::pair<std::string, int32_t>> refs;
  for (int64_t r = 0; r < present; ++r) {
    const unsigned char* rec = p + data_start + r * rs;
    int32_t id = get_i32(rec);
    std::string where = "record " + std::to_string(r + 1);
    // Id 0 is refused; a negative id is compared by its magnitude, and INT32_MIN is exempt since
    // its negation would overflow.
    if (id == 0)
      c.add(where + ": id 0");
    else if (id != INT32_MIN && (id < 0 ? -id : id) >= next_id)
      c.add(where + ": id " + std::to_string(id) + " not below next_record_id " +
            std::to_string(next_id));
    for (const F& f : chains) {
      int32_t ref = get_i32(rec + f.offset);
      // A reference of 0 means the field has no chain.
      if (ref < 0)
        c.add(where + " " + f.name + ": negative block reference");
      else if (ref > 0)
        refs.emplace_back(where + " " + f.name, ref);
    }
  }
  // The side file is read only when some field can name a chain, and it is sought beside the table
  // path actually found.
  if (!chains.empty()) {
    std::string side;
    std::string spath = fs.find_ignoring_case(side_file_path(path));
    if (spath.empty() || !read_all(fs, spath, password, &side)) {
      c.add("side file: missing or unreadable");
    } else {
      c.check_side(side, refs, options.as_created);
    }
  }
  return c.problems;
}

}  // namespace storage
