// Benchmark of the whole installation run, not a test: prints its figures.
//
// In a child process each, with the install page hidden:
//   sample    the sample product's payload (this program's own resource, as the
//             installer carries it): RunInstallation against two plain bzip2
//             decodes of the same stream. Target: ratio <= 1.25.
//   files N   a generated payload of the product's programs and N small files:
//             the time per file beyond the two decodes (target <= 1 ms) and a
//             complete transcript.
//   big       a generated payload of 1 GB: the product's programs, 20 files of
//             random bytes and 20 of text, 25 MB each.
// Each prints the peak working-set growth of the run (target <= 16 MiB, and no
// more for 1 GB than for the sample).
//
//   install_run.exe                  sample, 10,000 files
//   install_run.exe --scale          1 GB, 100,000 files (the generated payloads
//                                    are kept next to this program for the next run)
//   install_run.exe --measure MODE COUNT PAYLOAD-FILE   one, in this process
//                                    (MODE extract: the extraction alone)
#include "app/install_session.h"
#include "archive_writer.h"
#include "install_page_probe.h"
#include "installed_product.h"
#include "measure.h"
#include "engine/install_page.h"
#include "framework/dialog.h"
#include "lang/ui_language.h"
#include "payload/archive.h"
#include "payload/crc32.h"
#include "payload/extract.h"
#include "payload/spool.h"
#include "payload/verify.h"
#include "support/memstream.h"
#include "support/product_constants.h"
#include "support/resource.h"
#include "support/unique_handle.h"

#include <windows.h>
#include <psapi.h>
#include <shlobj.h>

#include <boost/filesystem/operations.hpp>
#include <boost/iostreams/compose.hpp>
#include <boost/iostreams/copy.hpp>
#include <boost/iostreams/device/null.hpp>
#include <boost/iostreams/filter/bzip2.hpp>

#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace io = boost::iostreams;
namespace fs = boost::filesystem;

namespace {

using vt::bench::now_seconds;
using vt::bench::peak_working_set;

std::string read_whole(const std::wstring& path) {
    std::ifstream in(fs::path(path).c_str(), std::ios_base::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::wstring own_folder() {
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring folder = self;
    return folder.substr(0, folder.find_last_of(L'\\'));
}

std::wstring own_file(const std::wstring& name) {
    return own_folder() + L"\\" + name;
}

// The product's programs and `count` small text files in a hundred folders.
void write_many_files_payload(std::size_t count, const std::wstring& file) {
    std::vector<vt::archive_writer::Record> records;
    std::vector<std::string> data;
    const std::wstring sample = own_folder() + L"\\..\\sample\\";
    data.push_back(read_whole(sample + L"Plankwise.exe"));
    records.push_back({L"D:\\b\\Plankwise.exe", L"<InstallPath>", 1, 0, 0});
    data.push_back(read_whole(sample + L"Uninstall.exe"));
    records.push_back({L"D:\\b\\Uninstall.exe", L"<InstallPath>", 2, 0, 0});
    for (std::size_t i = 0; i < count; ++i) {
        std::string text = "Component " + std::to_string(i) + "\r\n";
        while (text.size() < 600 + (i * 37) % 1500) {
            text += "part " + std::to_string(i * 7919 % 100003) + " of the library\r\n";
        }
        data.push_back(std::move(text));
        records.push_back({L"D:\\b\\part" + std::to_wstring(i) + L".pwpart",
                           L"<InstallPath>\\Parts\\Group" + std::to_wstring(i % 100), 0, 0, 0});
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].size = data[i].size();
        records[i].crc32 = vt::crc32_of(data[i].data(), data[i].size());
    }
    std::ofstream out(fs::path(file).c_str(), std::ios_base::binary);
    vt::archive_writer::compress_to(out, 9, [&](std::ostream& archive) {
        archive << vt::archive_writer::encode_header(records);
        for (const auto& d : data) {
            archive.write(d.data(), static_cast<std::streamsize>(d.size()));
        }
    });
}

// One file of the 1 GB payload, made piece by piece: random bytes (which bzip2
// cannot shrink) or lines of text (which it shrinks about fivefold).
struct GeneratedFile {
    bool random;
    std::uint64_t size;
    std::uint64_t seed;

    template <class Piece>
    void produce(const Piece& piece) const {
        std::string buffer;
        std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
        std::uint64_t line = seed * 1000003;
        for (std::uint64_t left = size; left > 0;) {
            buffer.clear();
            const std::uint64_t take = std::min<std::uint64_t>(left, 1 << 16);
            while (buffer.size() < take) {
                if (random) {
                    state ^= state << 13;
                    state ^= state >> 7;
                    state ^= state << 17;
                    buffer.append(reinterpret_cast<const char*>(&state), sizeof state);
                } else {
                    ++line;
                    buffer += "Plank " + std::to_string(line % 99991) + " of board " +
                              std::to_string(line * 31 % 977) + ", group " +
                              std::to_string(line % 41) + "\r\n";
                }
            }
            buffer.resize(static_cast<std::size_t>(take));
            piece(buffer);
            left -= take;
        }
    }
};

constexpr int big_file_count = 40;
constexpr std::uint64_t big_file_size = 25'000'000;

// The 1 GB payload, as two bzip2 streams one after the other (each compressed on
// a thread of its own, which halves the hour-long wait; the decoders read any
// number of streams as one).
void write_big_payload(const std::wstring& file) {
    // The product's programs first, as in the real payload.
    const std::wstring sample = own_folder() + L"\\..\\sample\\";
    const std::string programs[] = {read_whole(sample + L"Plankwise.exe"),
                                    read_whole(sample + L"Uninstall.exe")};
    std::vector<vt::archive_writer::Record> records{
        {L"D:\\b\\Plankwise.exe", L"<InstallPath>", 1, programs[0].size(),
         vt::crc32_of(programs[0].data(), programs[0].size())},
        {L"D:\\b\\Uninstall.exe", L"<InstallPath>", 2, programs[1].size(),
         vt::crc32_of(programs[1].data(), programs[1].size())}};
    std::vector<GeneratedFile> files;
    for (int i = 0; i < big_file_count; ++i) {
        files.push_back({i % 2 == 0, big_file_size, static_cast<std::uint64_t>(i) + 1});
        vt::Crc32 crc;
        files.back().produce([&](const std::string& b) { crc.update(b.data(), b.size()); });
        records.push_back({L"D:\\b\\board" + std::to_wstring(i) + L".dat", L"<InstallPath>\\Boards",
                           0, big_file_size, crc.value()});
    }
    const auto compress_part = [&](const std::wstring& part, int first, int last) {
        std::ofstream out(fs::path(part).c_str(), std::ios_base::binary);
        vt::archive_writer::compress_to(out, 9, [&](std::ostream& archive) {
            if (first == 0) {
                archive << vt::archive_writer::encode_header(records);
                for (const std::string& program : programs) {
                    archive.write(program.data(), static_cast<std::streamsize>(program.size()));
                }
            }
            for (int i = first; i < last; ++i) {
                files[static_cast<std::size_t>(i)].produce([&](const std::string& b) {
                    archive.write(b.data(), static_cast<std::streamsize>(b.size()));
                });
            }
        });
    };
    const std::wstring second = file + L".part";
    std::thread other([&] { compress_part(second, big_file_count / 2, big_file_count); });
    compress_part(file, 0, big_file_count / 2);
    other.join();
    {
        std::ofstream out(fs::path(file).c_str(), std::ios_base::binary | std::ios_base::app);
        std::ifstream in(fs::path(second).c_str(), std::ios_base::binary);
        out << in.rdbuf();
    }
    boost::system::error_code error;
    fs::remove(second, error);
}

// A generated payload, made once and kept for later runs.
std::wstring generated_payload(const std::wstring& name,
                               const std::function<void(const std::wstring&)>& write) {
    const std::wstring file = own_file(name);
    boost::system::error_code error;
    if (fs::file_size(file, error) > 0 && !error) {
        return file;
    }
    std::printf("(making %ls once; it is kept next to this program)\n", name.c_str());
    std::fflush(stdout);
    const std::wstring partial = file + L".new";
    write(partial);
    fs::rename(partial, file);
    return file;
}

// Every page of the payload in memory before the baseline, so that the peak
// working set before the measurement already holds it; the sum is printed in a
// way the compiler cannot drop.
unsigned touch_every_page(std::string_view payload) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < payload.size(); i += 4096) {
        sum += static_cast<unsigned char>(payload[i]);
    }
    return sum;
}

// When each step of the run began, as the run shows it: every text put on the
// status line, with its time. A hook on this thread's sent messages sees them
// without a change to the page.
class StatusTimeline {
public:
    explicit StatusTimeline(HWND status) {
        status_ = status;
        hook_ = ::SetWindowsHookExW(WH_CALLWNDPROC, &StatusTimeline::Hook, nullptr,
                                    ::GetCurrentThreadId());
    }
    ~StatusTimeline() {
        if (hook_ != nullptr) {
            ::UnhookWindowsHookEx(hook_);
        }
    }
    StatusTimeline(const StatusTimeline&) = delete;
    StatusTimeline& operator=(const StatusTimeline&) = delete;

    // The run's steps, each from its first status text to the next step's: the
    // file lines count as one step, the extraction.
    static void print(double start, double end) {
        std::vector<std::pair<double, std::string>> steps;
        for (const auto& [time, text] : events_) {
            const std::string name = step_name(text);
            if (steps.empty() || steps.back().second != name) {
                steps.emplace_back(time, name);
            }
        }
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const double from = i == 0 ? start : steps[i].first;
            const double to = i + 1 < steps.size() ? steps[i + 1].first : end;
            std::printf("    %-36s %7.3f s\n", steps[i].second.c_str(), to - from);
        }
    }

private:
    static std::string step_name(const std::wstring& status) {
        static const std::pair<const wchar_t*, const char*> names[] = {
            {L"Preparing Installation", "work folder and verification"},
            {L"Copying File", "extraction (placed and read back)"},
            {L"Shortcuts Creation", "shortcuts"},
            {L"Mise ", "DirectX stand-in"},
            {L"Registry Data Writing", "registration and registration run"},
            {L"Installation Data Writing", "record file"},
        };
        for (const auto& [prefix, name] : names) {
            if (status.starts_with(prefix)) {
                return name;
            }
        }
        return "end";
    }

    static LRESULT CALLBACK Hook(int code, WPARAM wparam, LPARAM lparam) {
        const auto* message = reinterpret_cast<const CWPSTRUCT*>(lparam);
        if (code == HC_ACTION && message->hwnd == status_ && message->message == WM_SETTEXT &&
            message->lParam != 0) {
            events_.emplace_back(now_seconds(),
                                 std::wstring(reinterpret_cast<const wchar_t*>(message->lParam)));
        }
        return ::CallNextHookEx(nullptr, code, wparam, lparam);
    }

    static inline HWND status_ = nullptr;
    static inline std::vector<std::pair<double, std::wstring>> events_;
    HHOOK hook_ = nullptr;
};

class HiddenHost : public vt::fw::Dialog {
public:
    HiddenHost() : Dialog(900) {}
};

// A generated payload file, mapped into memory whole.
class MappedPayload {
public:
    explicit MappedPayload(const std::wstring& path)
        : file_(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr)) {
        LARGE_INTEGER size{};
        if (!file_ || !::GetFileSizeEx(file_.get(), &size)) {
            return;
        }
        mapping_.reset(::CreateFileMappingW(file_.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
        if (mapping_) {
            view_ = ::MapViewOfFile(mapping_.get(), FILE_MAP_READ, 0, 0, 0);
            size_ = view_ != nullptr ? static_cast<std::size_t>(size.QuadPart) : 0;
        }
    }
    ~MappedPayload() {
        if (view_ != nullptr) {
            ::UnmapViewOfFile(view_);
        }
    }
    MappedPayload(const MappedPayload&) = delete;
    MappedPayload& operator=(const MappedPayload&) = delete;

    [[nodiscard]] std::string_view bytes() const {
        return {static_cast<const char*>(view_), size_};
    }

private:
    vt::unique_file file_;
    vt::unique_kernel mapping_;
    const void* view_ = nullptr;
    std::size_t size_ = 0;
};

// MODE: sample, files (COUNT small files) or big; PAYLOAD-FILE: the generated
// payload, mapped and read once before the baseline so that the peak working set
// before the measurement already holds it.
int measure(const std::wstring& mode, std::size_t count, const std::wstring& payload_file) {
    vt::SetLanguage(vt::English);
    const bool sample = mode == L"sample";
    const bool files = mode == L"files";
    std::optional<MappedPayload> generated;
    std::string_view payload;
    if (sample) {
        const auto bytes = vt::load_resource(MAKEINTRESOURCEW(vt::PayloadArchive::resource_id),
                                             MAKEINTRESOURCEW(vt::PayloadArchive::resource_type));
        payload = {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    } else {
        payload = generated.emplace(payload_file).bytes();
        if (payload.empty()) {
            std::printf("install_run: cannot read %ls\n", payload_file.c_str());
            return 1;
        }
    }
    const unsigned sum = touch_every_page(payload);

    vt::test::RemoveInstalledProduct();
    const fs::path folder = fs::temp_directory_path() / fs::unique_path(L"vt-bench-%%%%-%%%%");
    vt::InstallSession session(L"PlankwiseBench-" + std::to_wstring(::GetCurrentProcessId()));
    session.installFolder = (folder / L"Plankwise 6").wstring();
    session.shortcutFolder = (folder / L"Menu\\Vantorel\\Plankwise 6").wstring();
    session.instanceMutex.TryAcquire();
    HiddenHost host;
    host.Create(nullptr);
    ::ShowWindow(host.Handle(), SW_HIDE);
    vt::CDlgInstall page(session);
    page.Create(host.Handle());
    page.UpdateData(false);
    page.RefreshTexts();
    if (!sample) {
        vt::InstallPageProbe::SetPayloadSource(page, [&] { return payload; });
    }
    const SIZE_T baseline = peak_working_set();

    double start = now_seconds();
    for (int i = 0; i < 2; ++i) {
        vt::imemstream plain(payload.data(), payload.size());
        io::copy(plain, io::compose(io::bzip2_decompressor(), io::null_sink()), 4096);
    }
    const double decodes = now_seconds() - start;

    std::optional<StatusTimeline> timeline;
    timeline.emplace(page.Item(vt::CDlgInstall::StatusId));
    start = now_seconds();
    const bool ok = page.RunInstallation();
    const double run = now_seconds() - start;
    timeline.reset();
    const SIZE_T peak = peak_working_set();

    HWND log = page.Item(vt::CDlgInstall::LogId);
    std::wstring transcript(static_cast<std::size_t>(::GetWindowTextLengthW(log)) + 1, L'\0');
    transcript.resize(static_cast<std::size_t>(
        ::GetWindowTextW(log, transcript.data(), static_cast<int>(transcript.size()))));
    std::size_t file_lines = 0;
    for (std::size_t at = 0; (at = transcript.find(L"Copying File  ", at)) != std::wstring::npos;
         ++at) {
        ++file_lines;
    }
    const bool complete =
        transcript.size() > 40 && transcript.ends_with(L"Installation Data Writing...OK\r\n");

    const std::string what = sample  ? "sample product"
                             : files ? std::to_string(count) + " small files"
                                     : "1 GB of files";
    std::printf(
        "%s payload: %.1f MB compressed, %zu file lines, transcript %s (%zu characters)%s\n",
        what.c_str(), static_cast<double>(payload.size()) / 1e6, file_lines,
        complete ? "complete" : "INCOMPLETE", transcript.size(), sum == 1 ? " " : "");
    std::printf("  two plain decodes (2 x a)  %8.3f s\n", decodes);
    std::printf("  RunInstallation (c)        %8.3f s   %s\n", run, ok ? "succeeded" : "FAILED");
    if (files) {
        std::printf("  per file beyond decoding   %8.3f ms  target <= 1\n",
                    (run - decodes) * 1000.0 / static_cast<double>(count + 2));
    } else {
        std::printf("  ratio (c) / (2 x a)        %8.3f     target <= 1.25\n", run / decodes);
    }
    std::printf("  of which\n");
    StatusTimeline::print(start, start + run);
    std::printf("  peak working-set growth    %8.2f MiB target <= 16\n",
                static_cast<double>(peak - baseline) / (1024.0 * 1024.0));
    std::fflush(stdout);

    page.Destroy();
    host.Destroy();
    vt::test::RemoveInstalledProduct();
    vt::test::RemoveTree(folder.wstring());
    return ok && complete ? 0 : 1;
}

// The extraction on its own, for the share of the run that is the page's: the
// same payload verified and placed with a handler that only answers, no page, no
// record, no transcript.
int measure_extraction(const std::wstring& payload_file) {
    const MappedPayload mapped(payload_file);
    const std::string_view payload = mapped.bytes();
    const unsigned sum = touch_every_page(payload);
    const fs::path folder = fs::temp_directory_path() / fs::unique_path(L"vt-bench-%%%%-%%%%");
    const SIZE_T baseline = peak_working_set();
    const double start = now_seconds();
    vt::imemstream stream(payload.data(), payload.size());
    vt::BlockMap blocks;
    fs::create_directories(folder);
    vt::PayloadSpool spool = vt::PayloadSpool::create((folder / L"payload.spool").wstring());
    bool ok = vt::verify_payload(stream, blocks, spool);
    std::uint64_t spooled = 0;
    for (const vt::PayloadSpool::Extent& extent : spool.order()) {
        spooled += extent.size;
    }
    const double verified = now_seconds() - start;
    stream.clear();
    stream.seekg(0);
    std::size_t files = 0;
    ok = ok && vt::extract_payload(
                   stream, {(folder / L"Plankwise 6").wstring(), L"Examples", folder.wstring()},
                   [&files](const vt::notification& event) {
                       files += std::holds_alternative<vt::notify::file_finished>(event) ? 1 : 0;
                       return vt::notification::result::proceed;
                   },
                   blocks, spool);
    const double seconds = now_seconds() - start;
    std::printf("  extraction alone (verified, placed; no page, no record)%s\n",
                sum == 1 ? " " : "");
    std::printf("    %zu files in %.3f s: %.3f ms a file, %s, peak working-set growth %.2f MiB\n",
                files, seconds,
                seconds * 1000.0 / static_cast<double>(std::max<std::size_t>(files, 1)),
                ok ? "succeeded" : "FAILED",
                static_cast<double>(peak_working_set() - baseline) / (1024.0 * 1024.0));
    std::printf("    verification %.3f s, placement %.3f s; spool %.1f MB on the temporary drive\n",
                verified, seconds - verified, static_cast<double>(spooled) / 1e6);
    std::fflush(stdout);
    vt::test::RemoveTree(folder.wstring());
    return ok ? 0 : 1;
}

int run_child(const std::wstring& mode, std::size_t count, const std::wstring& payload_file) {
    return vt::bench::run_self(L"--measure " + mode + L" " + std::to_wstring(count) + L" \"" +
                               payload_file + L"\"");
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 5 && std::wstring(argv[1]) == L"--measure" && std::wstring(argv[2]) == L"extract") {
        return measure_extraction(argv[4]);
    }
    if (argc == 5 && std::wstring(argv[1]) == L"--measure") {
        return measure(argv[2], static_cast<std::size_t>(std::wcstoull(argv[3], nullptr, 10)),
                       argv[4]);
    }
    const bool scale = argc == 2 && std::wstring(argv[1]) == L"--scale";
    const std::size_t count = scale ? 100000 : 10000;
    int status = 0;
    if (scale) {
        const std::wstring big = generated_payload(L"payload-1gb.bz2", &write_big_payload);
        status |= run_child(L"big", 0, big);
    } else {
        status |= run_child(L"sample", 0, L"-");
    }
    const std::wstring many = generated_payload(
        L"payload-" + std::to_wstring(count) + L"-files.bz2",
        [count](const std::wstring& file) { write_many_files_payload(count, file); });
    status |= run_child(L"files", count, many);
    status |= run_child(L"extract", count, many);
    return status;
}
