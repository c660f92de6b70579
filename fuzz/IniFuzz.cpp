// Feeds arbitrary file bytes to the INI store: the file is loaded, every section and key is
// read in every type, a few keys are written and a section deleted, the store is saved and
// the saved file loaded and saved twice more. Once a file has been read back, saving it
// unchanged must give the same bytes again: what the store writes, it reads as written.
//
// The files live on a memory file system where there is one, so the syncs of every save
// cost nothing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzFolder.h"
#include "storage/File.h"
#include "storage/IniFile.h"

namespace {

using namespace nocturna;

std::string ReadAll(const std::filesystem::path& path) {
    TFile file(path, FileAccess::Read);
    std::string bytes(static_cast<std::size_t>(file.Size()), '\0');
    if (!bytes.empty() && !file.Read(bytes.data(), bytes.size())) {
        return {};
    }
    return bytes;
}

// Touches everything the windows read; returns a sum so nothing is optimised away.
std::size_t ReadEverything(const TFastIniFile& ini) {
    std::size_t sum = 0;
    for (std::size_t s = 0; s < ini.SectionCount(); ++s) {
        const TIniSection* section = ini.SectionAt(s);
        const std::string& name = section->Name();
        sum += ini.SectionExists(name);
        for (std::size_t p = 0; p < section->ParamCount(); ++p) {
            const std::string& key = section->ParamAt(p)->key;
            sum += ini.ReadString(name, key, "").size();
            sum += static_cast<std::size_t>(ini.ReadInteger(name, key, 0));
            sum += ini.ReadBool(name, key, false);
            sum += ini.ReadFloat(name, key, 0.0) > 1.0;
            sum += ini.KeyExists(name, key);
        }
    }
    WindowGeometry geometry{1, 2, 3, 4};
    ini.ReadFormPlacement("FormMainMQTT", geometry);
    std::vector<int> widths(4, 10);
    ini.ReadColumnWidths("FormBusTable", "SG", widths);
    return sum + static_cast<std::size_t>(geometry.left + widths[0]);
}

void Fail() {
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path folder = fuzz::FuzzFolder("ini");
    static const std::filesystem::path path = folder / "fuzz.ini";
    {
        TFile file(path, FileAccess::Write, FileDisposition::CreateAlways);
        if (size > 0 && !file.Write(data, size)) {
            return 0;
        }
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    {
        TFastIniFile ini(path);
        volatile std::size_t sum = ReadEverything(ini);
        (void)sum;
        const std::string firstName = ini.SectionCount() > 0 ? ini.SectionAt(0)->Name() : "";
        ini.WriteString(firstName, "Fuzz", text.substr(0, 64));
        ini.WriteInteger("SETUP", "Port", static_cast<std::int32_t>(size));
        ini.WriteFloat("Graph", "F", static_cast<double>(size) / 3.0);
        ini.WriteBool(text.substr(0, 8), "B", true);
        if (ini.SectionCount() > 2) {
            ini.DeleteSection(ini.SectionAt(1)->Name());
        }
        ini.WriteFormPlacement("FormMainMQTT", WindowGeometry{-5, 6, 700, 800});
        if (!ini.Save()) {
            Fail();
        }
    }
    // The first reload may still normalise (a name holding "]" reads shorter); after it,
    // reading and saving again must change nothing.
    std::string previous;
    for (int cycle = 0; cycle < 2; ++cycle) {
        TFastIniFile again(path);
        volatile std::size_t sum = ReadEverything(again);
        (void)sum;
        if (!again.Save()) {
            Fail();
        }
        const std::string saved = ReadAll(path);
        if (cycle == 1 && saved != previous) {
            Fail();
        }
        previous = saved;
    }
    return 0;
}
