// Storage engine speed, each figure beside its baseline in the same run:
//   PageCipher/16MiB            against PlainRc4Xor/16MiB (throughput ratio, goal >= 0.85)
//   ReadAt/104857600            against ReadAt/16 (goal <= 1.5)
//   OpenAndReadTools            against PlainReadsAndLocks (goal <= 1.5)
//   PackTable                   against CopyInBatches (goal <= 2, set before changes were
//                               journaled; PackTable/journal:0 is that pack)
//   WriteByteString4KiB         against PlainWrite4KiB
//   What the rollback journal costs, each change three ways in one run: journal:0 writes
//   straight to the files, sync:0 journals without making anything durable, journal:1 sync:1
//   is the engine as it runs:
//     WriteField/4KiBByteString, WriteField/SmallText, PackTable10MiB (with its peak heap)
//   PackTable100MiB/every:10 and /every:2 (one in ten, one in two records marked), journal
//   on and off, with its peak heap, against PackFloor100MiB of the same table (goal <= 1.5;
//   the journal's share <= 1.3; peak heap <= 32 MiB)
//   WriteLargeValue/8, 32, 64 MiB against CopyValue of the same size: a value written into an
//   empty byte-string field, journaled and durable, against writing and syncing the same bytes
//   to a file (goal <= 4.5, time linear in size), with its peak heap; source:1 hands the value
//   over a piece at a time, as `edb set --file` does (goal: peak heap bounded, not the value's);
//   OverwriteLargeValue/64MiB, the same over a chain of its size (its blocks held until the
//   commit: peak heap about the value's)
//   ReadLargeValue/64MiB, read a block at a time into a sink, against ReadValueFile/64MiB
//   (peak heap bounded)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "editing/tool_record.h"
#include "storage/cipher.h"
#include "storage/create.h"
#include "storage/database.h"
#include "storage/file_wrapper.h"
#include "storage/format.h"
#include "storage/rc4.h"

namespace {

constexpr char kPassword[] = "kestrova907";
constexpr size_t k16MiB = 16u << 20;

std::string temp_dir() {
  static std::string dir = [] {
    char t[] = "/tmp/storage-bench-XXXXXX";
    std::string d = mkdtemp(t);
    return d;
  }();
  return dir;
}

// The host's table, its first field `name_size` bytes wide.
std::vector<storage::NewField> tool_fields(int32_t name_size = 260) {
  return editing::host_table_fields(editing::kToolFieldCount,
                                    {{editing::ToolField::name, name_size}});
}

// --- cipher throughput
void PlainRc4Xor(benchmark::State& state) {
  std::vector<uint8_t> buf(k16MiB, 1);
  storage::Rc4 master;
  master.schedule(reinterpret_cast<const uint8_t*>(kPassword), strlen(kPassword));
  for (auto _ : state) {
    storage::Rc4 r = master;
    r.xor_into(buf.data(), buf.size());
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(state.iterations() * buf.size());
}
BENCHMARK(PlainRc4Xor)->Name("PlainRc4Xor/16MiB")->Unit(benchmark::kMillisecond);

void PageCipher16(benchmark::State& state) {
  std::vector<uint8_t> buf(k16MiB, 1);
  storage::PageCipher cipher(kPassword, 4);
  for (auto _ : state) {
    cipher.transform(0, buf.data(), buf.size());
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(state.iterations() * buf.size());
}
BENCHMARK(PageCipher16)->Name("PageCipher/16MiB")->Unit(benchmark::kMillisecond);

// --- a small read far into a file: the page word must not cost the distance
void ReadAt(benchmark::State& state) {
  std::string path = temp_dir() + "/sparse";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
  (void)!ftruncate(fd, (101 << 20));
  ::close(fd);
  std::unique_ptr<storage::File> raw;
  storage::posix_file_system().open(path, storage::OpenMode::read_only,
                                    storage::ShareMode::deny_none, &raw);
  storage::EncipheredFile f(std::move(raw), kPassword, 4);
  int64_t pos = state.range(0);
  char b[4];
  for (auto _ : state) {
    f.read_at(pos, b, 4);
    benchmark::DoNotOptimize(b);
  }
}
BENCHMARK(ReadAt)->Arg(16)->Arg(100 << 20);

// The same, but each read on a fresh file object: the cold cost of a far page word.
void ReadAtCold(benchmark::State& state) {
  std::string path = temp_dir() + "/sparse";
  int64_t pos = state.range(0);
  char b[4];
  for (auto _ : state) {
    std::unique_ptr<storage::File> raw;
    storage::posix_file_system().open(path, storage::OpenMode::read_only,
                                      storage::ShareMode::deny_none, &raw);
    storage::EncipheredFile f(std::move(raw), kPassword, 4);
    f.read_at(pos, b, 4);
    benchmark::DoNotOptimize(b);
  }
}
BENCHMARK(ReadAtCold)->Arg(16)->Arg(100 << 20)->Unit(benchmark::kMicrosecond);

// --- opening a table of 10,000 tools and reading four texts of each
const std::string& tools_table() {
  static std::string path = [] {
    std::string p = temp_dir() + "/tools.edb";
    std::string error;
    storage::create_table(p, tool_fields(), kPassword, &error);
    storage::Database db;
    db.open_table(p, kPassword);
    for (int i = 0; i < 10000; ++i) {
      db.append_record();
      db.write_field(1, storage::Value::text("tool " + std::to_string(i)));
      db.write_field(2, storage::Value::text("\\Tools\\x" + std::to_string(i) + ".exe"));
      db.write_field(3, storage::Value::text("\\Tools\\"));
      db.write_field(6, storage::Value::text("tool/" + std::to_string(i)));
    }
    return p;
  }();
  return path;
}

void OpenAndReadTools(benchmark::State& state) {
  const std::string& path = tools_table();
  for (auto _ : state) {
    storage::Database db;
    db.open_table(path, kPassword);
    int n = db.record_count();
    for (int r = 1; r <= n; ++r) {
      db.go_to_record(r);
      for (int f : {1, 2, 3, 6}) benchmark::DoNotOptimize(db.read_field(f));
    }
  }
}
BENCHMARK(OpenAndReadTools)->Unit(benchmark::kMillisecond);

// The same positioned reads and lock calls on the file, with no cipher and no engine.
void PlainReadsAndLocks(benchmark::State& state) {
  const std::string& path = tools_table();
  const int64_t data = storage::kDescriptorsOffset + 8 * storage::kDescriptorSize;
  const int rs = 4 + 260 * 4 + 4 * 4;
  const int offsets[] = {4, 264, 524, 792};
  for (auto _ : state) {
    std::unique_ptr<storage::File> f;
    storage::posix_file_system().open(path, storage::OpenMode::read_write,
                                      storage::ShareMode::deny_none, &f);
    char header[116 + 8 * 72];
    f->read_at(0, header, sizeof header);
    char buf[260];
    for (int r = 0; r < 10000; ++r) {
      f->lock(16, 1);  // go_to_record reads the count
      f->read_at(16, buf, 8);
      f->unlock(16, 1);
      for (int off : offsets) {
        f->lock(data + int64_t{r} * rs, 1);
        f->read_at(data + int64_t{r} * rs + off, buf, 260);
        f->unlock(data + int64_t{r} * rs, 1);
        benchmark::DoNotOptimize(buf);
      }
    }
  }
}
BENCHMARK(PlainReadsAndLocks)->Unit(benchmark::kMillisecond);

// --- pack of a 100 MiB table with 1 % of its records marked
const std::string& big_table() {
  static std::string path = [] {
    std::string p = temp_dir() + "/big.edb";
    std::string error;
    storage::create_table(p, tool_fields(2000), kPassword, &error);  // 2804-byte records
    storage::Database db;
    db.open_table(p, kPassword);
    int n = (100 << 20) / 2804;
    for (int i = 0; i < n; ++i) db.append_record();
    for (int i = 50; i < n; i += 100) {
      db.go_to_record(i + 1);
      db.mark_deleted();
    }
    return p;
  }();
  return path;
}

void copy_file(const std::string& from, const std::string& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

storage::OpenOptions journal(bool on) {
  storage::OpenOptions o;
  o.rollback_journal = on;
  return o;
}

void PackTable(benchmark::State& state) {
  const std::string& src = big_table();
  std::string work = temp_dir() + "/work.edb";
  for (auto _ : state) {
    state.PauseTiming();
    copy_file(src, work);
    copy_file(temp_dir() + "/big.edt", temp_dir() + "/work.edt");
    storage::Database db;
    db.open_table(work, kPassword, journal(state.range(0)));
    state.ResumeTiming();
    db.pack_table();
  }
}
BENCHMARK(PackTable)
    ->ArgName("journal")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

void CopyInBatches(benchmark::State& state) {
  const std::string& src = big_table();
  std::string work = temp_dir() + "/copy.edb";
  std::vector<char> buf(163840 / 2804 * 2804);
  for (auto _ : state) {
    state.PauseTiming();
    copy_file(src, work);
    int in = ::open(src.c_str(), O_RDONLY), out = ::open(work.c_str(), O_RDWR);
    state.ResumeTiming();
    off_t pos = 0;
    for (;;) {
      ssize_t n = pread(in, buf.data(), buf.size(), pos);
      if (n <= 0) break;
      (void)!pwrite(out, buf.data(), n, pos);
      pos += n;
    }
    state.PauseTiming();
    ::close(in);
    ::close(out);
    state.ResumeTiming();
  }
}
BENCHMARK(CopyInBatches)->Unit(benchmark::kMillisecond)->Iterations(4);

// --- a 4 KiB byte string written over a chain of the same size
void WriteByteString4KiB(benchmark::State& state) {
  std::string p = temp_dir() + "/icons.edb";
  std::string error;
  std::filesystem::remove(p);
  std::filesystem::remove(temp_dir() + "/icons.edt");
  storage::create_table(p, tool_fields(), kPassword, &error);
  storage::Database db;
  db.open_table(p, kPassword);
  db.append_record();
  std::string a(4096, 'a'), b(4096, 'b');
  db.write_field(5, storage::Value::bytes(a));
  bool flip = false;
  for (auto _ : state) {
    db.write_field(5, storage::Value::bytes((flip = !flip) ? b : a));
  }
}
BENCHMARK(WriteByteString4KiB)->Unit(benchmark::kMicrosecond);

void PlainWrite4KiB(benchmark::State& state) {
  std::string p = temp_dir() + "/plain4k";
  int fd = ::open(p.c_str(), O_RDWR | O_CREAT, 0644);
  std::string a(4096, 'a');
  for (auto _ : state) (void)!pwrite(fd, a.data(), a.size(), 512);
  ::close(fd);
}
BENCHMARK(PlainWrite4KiB)->Unit(benchmark::kMicrosecond);

// --- the journal's cost

// The system's files with nothing ever made durable: the journal's writes without its syncs.
class NoSync final : public storage::FileSystemWrapper {
 public:
  NoSync() : FileSystemWrapper(storage::native_file_system()) {}
  int open(const std::string& path, storage::OpenMode mode, storage::ShareMode share,
           std::unique_ptr<storage::File>* out) override {
    return wrap(inner().open(path, mode, share, out), out);
  }
  int create(const std::string& path, std::unique_ptr<storage::File>* out) override {
    return wrap(inner().create(path, out), out);
  }
  int sync_folder(const std::string&) override { return 0; }

 private:
  struct File final : storage::FileWrapper {
    using FileWrapper::FileWrapper;
    int sync() override { return 0; }
  };
  static int wrap(int rc, std::unique_ptr<storage::File>* out) {
    if (rc == 0) *out = std::make_unique<File>(std::move(*out));
    return rc;
  }
};

// journal:0 straight to the files, sync:0 journaled without syncs, both 1: as it runs.
storage::FileSystem& file_system(benchmark::State& state) {
  static NoSync no_sync;
  return state.range(1) ? storage::native_file_system() : no_sync;
}

void journal_args(benchmark::internal::Benchmark* b) {
  b->ArgNames({"journal", "sync"})->Args({1, 1})->Args({1, 0})->Args({0, 0});
}

// One record's icon rewritten (the same nine blocks each time), or its name.
void WriteField(benchmark::State& state, int field, size_t size) {
  std::string p = temp_dir() + "/change.edb";
  std::filesystem::remove(p);
  std::filesystem::remove(temp_dir() + "/change.edt");
  std::string error;
  storage::create_table(p, tool_fields(), kPassword, &error);
  storage::Database db(file_system(state));
  db.open_table(p, kPassword, journal(state.range(0)));
  db.append_record();
  std::string a(size, 'a'), b(size, 'b');
  auto value = [&](const std::string& v) {
    return field == 5 ? storage::Value::bytes(v) : storage::Value::text(v);
  };
  db.write_field(field, value(a));
  bool flip = false;
  for (auto _ : state) {
    if (!db.write_field(field, value((flip = !flip) ? b : a))) state.SkipWithError("write failed");
  }
}
BENCHMARK_CAPTURE(WriteField, 4KiBByteString, 5, 4096)
    ->Apply(journal_args)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(WriteField, SmallText, 1, 12)->Apply(journal_args)->Unit(benchmark::kMicrosecond);

// Heap in use and its peak, for the pack's memory.
size_t g_heap = 0, g_heap_peak = 0;

// 10 MiB of 2804-byte records, one in ten marked from the 50th on, so the pack rewrites
// nearly all of it.
const std::string& table_10mib() {
  static std::string path = [] {
    std::string p = temp_dir() + "/ten.edb";
    std::string error;
    storage::create_table(p, tool_fields(2000), kPassword, &error);
    storage::Database db;
    db.open_table(p, kPassword, journal(false));
    int n = (10 << 20) / 2804;
    for (int i = 0; i < n; ++i) db.append_record();
    for (int i = 50; i < n; i += 10) {
      db.go_to_record(i + 1);
      db.mark_deleted();
    }
    return p;
  }();
  return path;
}

void PackTable10MiB(benchmark::State& state) {
  const std::string& src = table_10mib();
  std::string work = temp_dir() + "/ten-work.edb";
  size_t peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    copy_file(src, work);
    copy_file(temp_dir() + "/ten.edt", temp_dir() + "/ten-work.edt");
    storage::Database db(file_system(state));
    db.open_table(work, kPassword, journal(state.range(0)));
    const size_t base = g_heap;
    g_heap_peak = g_heap;
    state.ResumeTiming();
    if (!db.pack_table()) state.SkipWithError("pack failed");
    state.PauseTiming();
    peak = std::max(peak, g_heap_peak - base);
    state.ResumeTiming();
  }
  state.counters["peak_heap_KiB"] = static_cast<double>(peak) / 1024;
}
BENCHMARK(PackTable10MiB)->Apply(journal_args)->Unit(benchmark::kMillisecond)->Iterations(5);

// --- a 100 MiB pack beside its floor, one in ten or one in two records marked
// 100 MiB of 2804-byte records, every `every`-th one marked from the 50th on, so the pack
// rewrites nearly all of it.
const std::string& table_100mib(int every) {
  static std::string paths[3];
  std::string& path = paths[every == 2 ? 1 : every == 10 ? 2 : 0];
  if (!path.empty()) return path;
  path = temp_dir() + "/hundred-" + std::to_string(every) + ".edb";
  std::string error;
  storage::create_table(path, tool_fields(2000), kPassword, &error);
  storage::Database db;
  db.open_table(path, kPassword, journal(false));
  const int n = (100 << 20) / 2804;
  for (int i = 0; i < n; ++i) db.append_record();
  for (int i = 50; i < n; i += every) {
    db.go_to_record(i + 1);
    db.mark_deleted();
  }
  return path;
}

std::string side_of(const std::string& table) {
  return table.substr(0, table.size() - 3) + "edt";
}

// The pack as the engine runs it, journaled or not, with its peak heap.
void PackTable100MiB(benchmark::State& state) {
  const std::string& src = table_100mib(static_cast<int>(state.range(0)));
  const std::string work = temp_dir() + "/hundred-work.edb";
  size_t peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    copy_file(src, work);
    copy_file(side_of(src), side_of(work));
    storage::Database db;
    db.open_table(work, kPassword, journal(state.range(1)));
    const size_t base = g_heap;
    g_heap_peak = g_heap;
    state.ResumeTiming();
    if (!db.pack_table()) state.SkipWithError("pack failed");
    state.PauseTiming();
    peak = std::max(peak, g_heap_peak - base);
    state.ResumeTiming();
  }
  state.counters["peak_heap_KiB"] = static_cast<double>(peak) / 1024;
}
BENCHMARK(PackTable100MiB)
    ->ArgNames({"every", "journal"})
    ->Args({10, 1})
    ->Args({10, 0})
    ->Args({2, 1})
    ->Args({2, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The floor of that pack: only the cipher and the file work. The tail, from the first marked
// record on, read in batches, deciphered, its kept records enciphered at their new place and
// written; the count rewritten, the file cut and made durable once.
void PackFloor100MiB(benchmark::State& state) {
  const std::string& src = table_100mib(static_cast<int>(state.range(0)));
  const std::string work = temp_dir() + "/floor-work.edb";
  std::vector<uint8_t> buf;
  for (auto _ : state) {
    state.PauseTiming();
    copy_file(src, work);
    const int fd = ::open(work.c_str(), O_RDWR);
    storage::PageCipher cipher(kPassword, 4);
    uint8_t head[storage::kDescriptorsOffset];
    (void)!pread(fd, head, sizeof head, 0);
    cipher.transform(0, head, sizeof head);
    const auto i32 = [&](int at) {
      int32_t v;
      std::memcpy(&v, head + at, 4);
      return v;
    };
    const int64_t rs = i32(24), count = i32(storage::kRecordCountOffset);
    const int64_t ds = storage::kDescriptorsOffset + int64_t{i32(112)} * storage::kDescriptorSize;
    const int64_t batch = std::max<int64_t>(1, 163840 / rs);
    buf.resize(static_cast<size_t>(batch * rs));
    state.ResumeTiming();
    int64_t read_at = ds + 50 * rs, write_at = read_at, kept = 50;
    for (int64_t index = 50; index < count;) {
      const int64_t n = std::min(batch, count - index);
      const size_t bytes = static_cast<size_t>(n * rs);
      (void)!pread(fd, buf.data(), bytes, read_at);
      cipher.transform(read_at, buf.data(), bytes);
      size_t keep = 0;
      for (int64_t i = 0; i < n; ++i) {
        const uint8_t* rec = buf.data() + i * rs;
        int32_t id;
        std::memcpy(&id, rec, 4);
        if (id < 0) continue;
        if (keep != static_cast<size_t>(i * rs)) std::memmove(buf.data() + keep, rec, rs);
        keep += static_cast<size_t>(rs);
      }
      cipher.transform(write_at, buf.data(), keep);
      (void)!pwrite(fd, buf.data(), keep, write_at);
      write_at += static_cast<int64_t>(keep);
      kept += static_cast<int64_t>(keep) / rs;
      read_at += static_cast<int64_t>(bytes);
      index += n;
    }
    uint8_t cnt[4];
    const auto k32 = static_cast<int32_t>(kept);
    std::memcpy(cnt, &k32, 4);
    cipher.transform(storage::kRecordCountOffset, cnt, 4);
    (void)!pwrite(fd, cnt, 4, storage::kRecordCountOffset);
    (void)!ftruncate(fd, write_at);
    fsync(fd);
    state.PauseTiming();
    ::close(fd);
    state.ResumeTiming();
  }
}
BENCHMARK(PackFloor100MiB)
    ->ArgName("every")
    ->Arg(10)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// --- a large value: linear in its size
std::string large_value(size_t n) {
  std::string v(n, '\0');
  uint32_t x = 2463534242u;
  for (char& c : v) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return v;
}

// A new table with one empty record, open in `db`.
void fresh_large_table(storage::Database& db) {
  const std::string p = temp_dir() + "/large.edb";
  db.close_table();
  std::filesystem::remove(p);
  std::filesystem::remove(temp_dir() + "/large.edt");
  std::string error;
  storage::create_table(p, tool_fields(), kPassword, &error);
  db.open_table(p, kPassword);
  db.append_record();
}

// The value handed over a piece at a time, as `edb set --file` hands a file's.
class PieceSource final : public storage::ValueSource {
 public:
  explicit PieceSource(const std::string& v) : v_(v) {}
  int64_t size() const override { return static_cast<int64_t>(v_.size()); }
  bool read(char* buf, size_t n) override {
    std::memcpy(buf, v_.data() + at_, n);
    at_ += n;
    return true;
  }

 private:
  const std::string& v_;
  size_t at_ = 0;
};

// A value written into an empty byte-string field, journaled and durable; source:1 hands it
// over a piece at a time. Its peak heap leaves out the value itself.
void WriteLargeValue(benchmark::State& state) {
  storage::Database db;
  const std::string value = large_value(static_cast<size_t>(state.range(0)));
  size_t peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fresh_large_table(db);
    const size_t base = g_heap;
    g_heap_peak = g_heap;
    state.ResumeTiming();
    bool ok;
    if (state.range(1)) {
      PieceSource source(value);
      ok = db.write_field(5, source);
    } else {
      ok = db.write_field(5, storage::Value::bytes(value));
    }
    if (!ok) {
      state.SkipWithError("write failed");
      break;
    }
    state.PauseTiming();
    // Value::bytes copies the value: that copy is the caller's, not the write's.
    peak = std::max(peak, g_heap_peak - base - (state.range(1) ? 0 : value.size()));
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
  state.counters["peak_heap_KiB"] = static_cast<double>(peak) / 1024;
}
BENCHMARK(WriteLargeValue)
    ->ArgNames({"bytes", "source"})
    ->Args({8 << 20, 0})
    ->Args({32 << 20, 0})
    ->Args({64 << 20, 0})
    ->Args({64 << 20, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The same value written over a chain of its own size: its blocks are the old chain's, held
// until the commit and journaled with the bytes they replace.
void OverwriteLargeValue(benchmark::State& state) {
  storage::Database db;
  fresh_large_table(db);
  const std::string a = large_value(static_cast<size_t>(state.range(0)));
  std::string b = a;
  std::reverse(b.begin(), b.end());
  if (!db.write_field(5, storage::Value::bytes(a))) state.SkipWithError("first write failed");
  size_t peak = 0;
  bool flip = false;
  for (auto _ : state) {
    state.PauseTiming();
    PieceSource source((flip = !flip) ? b : a);
    const size_t base = g_heap;
    g_heap_peak = g_heap;
    state.ResumeTiming();
    if (!db.write_field(5, source)) {
      state.SkipWithError("write failed");
      break;
    }
    state.PauseTiming();
    peak = std::max(peak, g_heap_peak - base);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
  state.counters["peak_heap_KiB"] = static_cast<double>(peak) / 1024;
}
BENCHMARK(OverwriteLargeValue)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->Iterations(3);

// A large value read back a block at a time into a sink that keeps nothing, against reading
// the same bytes from a file (both from the page cache).
class CountingSink final : public storage::ValueSink {
 public:
  bool write(const char* p, size_t n) override {
    sum_ += static_cast<unsigned char>(p[n - 1]);
    bytes_ += n;
    return true;
  }
  size_t bytes() const { return bytes_; }

 private:
  size_t sum_ = 0, bytes_ = 0;
};

void ReadLargeValue(benchmark::State& state) {
  storage::Database db;
  fresh_large_table(db);
  const size_t size = static_cast<size_t>(state.range(0));
  if (!db.write_field(5, storage::Value::bytes(large_value(size)))) {
    state.SkipWithError("write failed");
  }
  size_t peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const size_t base = g_heap;
    g_heap_peak = g_heap;
    state.ResumeTiming();
    CountingSink sink;
    if (!db.read_field(5, sink) || sink.bytes() != size) {
      state.SkipWithError("read failed");
      break;
    }
    state.PauseTiming();
    peak = std::max(peak, g_heap_peak - base);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
  state.counters["peak_heap_KiB"] = static_cast<double>(peak) / 1024;
}
BENCHMARK(ReadLargeValue)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->Iterations(3);

void ReadValueFile(benchmark::State& state) {
  const std::string p = temp_dir() + "/read-value";
  const std::string value = large_value(static_cast<size_t>(state.range(0)));
  int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  (void)!pwrite(fd, value.data(), value.size(), 0);
  std::vector<char> buf(65536);
  for (auto _ : state) {
    for (size_t at = 0; at < value.size(); at += buf.size()) {
      (void)!pread(fd, buf.data(), std::min(buf.size(), value.size() - at), static_cast<off_t>(at));
      benchmark::DoNotOptimize(buf.data());
    }
  }
  ::close(fd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(ReadValueFile)->Arg(64 << 20)->Unit(benchmark::kMillisecond)->Iterations(3);

void CopyValue(benchmark::State& state) {
  const std::string p = temp_dir() + "/copy-value";
  const std::string value = large_value(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    for (size_t at = 0; at < value.size(); at += 65536) {
      (void)!pwrite(fd, value.data() + at, std::min<size_t>(65536, value.size() - at),
                    static_cast<off_t>(at));
    }
    fsync(fd);
    ::close(fd);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(CopyValue)
    ->Arg(8 << 20)
    ->Arg(32 << 20)
    ->Arg(64 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

// Counts the heap in use, for the pack's peak. Not inlined, so no caller sees malloc and
// free behind new and delete.
__attribute__((noinline)) void* operator new(size_t n) {
  void* p = std::malloc(n);
  if (!p) throw std::bad_alloc();
  g_heap += malloc_usable_size(p);
  g_heap_peak = std::max(g_heap_peak, g_heap);
  return p;
}
__attribute__((noinline)) void operator delete(void* p) noexcept {
  if (!p) return;
  g_heap -= malloc_usable_size(p);
  std::free(p);
}
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept {
  operator delete(p);
}
