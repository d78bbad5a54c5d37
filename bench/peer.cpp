// Side by side with a peer installer (not a test; prints its figures): the same
// 70 files, the same Wine prefix and server, alternating, five times each:
//   (a) one plain bzip2 decode of the installer's payload;
//   (b) the peer's silent install (NSIS, solid bzip2, into one folder);
//   (c) our whole installation, from the press of Install to the end of the run
//       (shortcuts, DirectX stand-in, registration run and record included),
//       worked through the real installer's windows on a machine without the
//       product.
// Prints the medians, (c)/(b) (target 0.85) and (c)/(2a), and the phases of (c)
// as its status line shows them, seen every 25 ms or so: the verification
// ("Preparing Installation..."), the placement of the files ("Copying File"), and
// the steps after the files.
//
//   peer PEER.exe [INSTALLER [ROUNDS]]
#include "installed_product.h"
#include "measure.h"
#include "wizard_driver.h"

#include <boost/iostreams/compose.hpp>
#include <boost/iostreams/copy.hpp>
#include <boost/iostreams/device/array.hpp>
#include <boost/iostreams/device/null.hpp>
#include <boost/iostreams/filter/bzip2.hpp>

#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace io = boost::iostreams;

namespace {

using namespace vt::driver;

double decode(const char* data, std::size_t size) {
    const double start = vt::bench::now_seconds();
    io::array_source source(data, size);
    io::copy(source, io::compose(io::bzip2_decompressor(), io::null_sink()), 4096);
    return vt::bench::now_seconds() - start;
}

double peer_install(const std::wstring& peer) {
    vt::test::RemoveTree(L"C:\\PlankwisePeer");
    std::wstring command = L"\"" + peer + L"\" /S /D=C:\\PlankwisePeer";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    const double start = vt::bench::now_seconds();
    if (!::CreateProcessW(peer.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &info)) {
        return -1;
    }
    const vt::unique_kernel process(info.hProcess);
    const vt::unique_kernel thread(info.hThread);
    ::WaitForSingleObject(process.get(), INFINITE);
    return vt::bench::now_seconds() - start;
}

// Our run's phases, from the press of Install.
struct Phases {
    double verification = 0;
    double placement = 0;
    double after_files = 0;
};

double our_install(const std::wstring& installer, Phases& phases) {
    const std::wstring folder =
        vt::test::SpecialFolder(CSIDL_PROGRAM_FILES) + L"\\Vantorel\\Plankwise 6";
    const std::wstring menu =
        vt::test::SpecialFolder(CSIDL_COMMON_PROGRAMS) + L"\\Vantorel\\Plankwise 6";
    vt::test::RemoveInstalledProduct(folder, menu);
    InstallerProcess process(installer);
    HWND wizard = WaitForDialog(process.Id(), 1005, 30000);
    if (wizard == nullptr) {
        return -1;
    }
    for (int step = 0; step < 2; ++step) {
        PressForNextPage(wizard, IDOK);
    }
    const double start = vt::bench::now_seconds();
    Press(wizard, IDOK);
    WaitUntil([&] { return !Enabled(wizard, IDCANCEL); }, 10000, process.Handle());
    const HWND page = VisiblePage(wizard);
    double placing = 0;
    double after = 0;
    WaitUntil(
        [&] {
            if (after == 0) {
                const std::wstring status = ItemText(page, 1003);
                const double now = vt::bench::now_seconds();
                if (status.starts_with(L"Copying File")) {
                    placing = placing == 0 ? now : placing;
                } else if (placing != 0 && !status.starts_with(L"Preparing")) {
                    after = now;
                }
            }
            return Enabled(wizard, IDCANCEL);
        },
        600000, process.Handle());
    const double end = vt::bench::now_seconds();
    const double seconds = end - start;
    placing = placing == 0 ? end : placing;
    after = after == 0 ? end : after;
    phases = {placing - start, after - placing, end - after};
    const bool done = ItemText(wizard, IDOK) != L"Install";
    Press(wizard, IDCANCEL);
    process.Wait(30000);
    return done ? seconds : -1;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::printf("usage: peer PEER.exe [INSTALLER [ROUNDS]]\n");
        return 2;
    }
    const std::wstring peer = argv[1];
    const std::wstring installer =
        argc > 2 && *argv[2] != L'\0' ? argv[2] : vt::test::BuildPath(L"app\\PlankwiseSetup.exe");
    HMODULE module = ::LoadLibraryExW(installer.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    HRSRC found = module != nullptr
                      ? ::FindResourceW(module, MAKEINTRESOURCEW(134), MAKEINTRESOURCEW(260))
                      : nullptr;
    if (found == nullptr) {
        std::printf("peer: no payload in the installer\n");
        return 1;
    }
    const auto* payload = static_cast<const char*>(::LockResource(::LoadResource(module, found)));
    const std::size_t payload_size = ::SizeofResource(module, found);

    // No window-event hook while ours runs: it would cost the installer a server
    // call for every text it sets.
    WakeOnWindowEvents(false);
    const int rounds = argc > 3 ? std::max(1, _wtoi(argv[3])) : 5;
    std::vector<double> a, b, c, verification, placement, after_files;
    for (int round = 0; round < rounds; ++round) {
        a.push_back(decode(payload, payload_size));
        b.push_back(peer_install(peer));
        Phases phases;
        c.push_back(our_install(installer, phases));
        verification.push_back(phases.verification);
        placement.push_back(phases.placement);
        after_files.push_back(phases.after_files);
        std::printf("round %d: decode %.3f s, peer %.3f s, ours %.3f s (verification %.3f s, "
                    "placement %.3f s, after the files %.3f s)\n",
                    round + 1, a.back(), b.back(), c.back(), phases.verification, phases.placement,
                    phases.after_files);
        std::fflush(stdout);
    }
    vt::test::RemoveTree(L"C:\\PlankwisePeer");
    const double ma = vt::bench::median(a), mb = vt::bench::median(b), mc = vt::bench::median(c);
    std::printf("medians of %d: (a) decode %.3f s, (b) peer %.3f s, (c) ours %.3f s "
                "(verification %.3f s, placement %.3f s, after the files %.3f s)\n",
                rounds, ma, mb, mc, vt::bench::median(verification), vt::bench::median(placement),
                vt::bench::median(after_files));
    std::printf("(c)/(b) = %.2f (target 0.85), (c)/(2a) = %.2f\n", mc / mb, mc / (2 * ma));
    return 0;
}
