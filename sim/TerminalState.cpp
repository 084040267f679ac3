/*
 * Turns the terminal's lasting state into JSON text and back, and keeps it in a file. Loading runs
 * from file to text to FromJson, which converts each field and then calls Validate, so a state
 * that breaks the rules is not returned. Saving writes the whole text to a temporary file and
 * renames it into place. The helpers for NV items and PRLs serve both the live values and the
 * backup, so the two share one format.
 */
#include "sim/TerminalState.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "CoreCode/platform/UniqueFd.h"
#include "sim/ByteFields.h"

namespace pst::sim {
namespace {

using nlohmann::json;

// The failures raised here share one exception type and prefix; errno is not added, so callers
// that need its text append it themselves.
[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("terminal state: " + what);
}

// A missing field throws a json exception from at(), which FromJson translates; bad digits go
// through Fail with the field's name.
std::vector<uint8_t> HexField(const json& j, const char* name) {
    auto bytes = FromHex(j.at(name).get<std::string>());
    if (!bytes) Fail(std::string(name) + " is not a hexadecimal byte string");
    return *bytes;
}

json NvItemsToJson(const std::map<NvStore::Key, NvData>& items) {
    json out = json::array();
    for (const auto& [key, data] : items) {
        // Only the used front part is written: data of 05 00 07 followed by zeros is stored as
        // "050007", and all-zero data as an empty string. NvItemsFromJson fills the rest with
        // zeros again.
        size_t used = data.size();
        while (used > 0 && data[used - 1] == 0) --used;  // trailing zeros are implied
        json entry = {{"item", key.first}, {"data", ToHex(std::span(data).first(used))}};
        // A negative second key marks an item without an index, so the field is left out and
        // reading puts -1 back.
        if (key.second >= 0) entry["index"] = key.second;
        out.push_back(std::move(entry));
    }
    return out;
}

std::map<NvStore::Key, NvData> NvItemsFromJson(const json& j) {
    // The items pass through a scratch store so that its own rules on items and indexes are
    // applied to the file. Only the checked map is handed on.
    NvStore scratch;
    for (const auto& entry : j) {
        const auto item = entry.at("item").get<uint16_t>();
        const int index = entry.contains("index") ? entry.at("index").get<int>() : -1;
        const auto bytes = HexField(entry, "data");
        // Must come before the copy below, which would otherwise write past the fixed-size array.
        if (bytes.size() > kNvDataSize) Fail("NV item " + std::to_string(item) + " data too long");
        NvData data{};
        std::copy(bytes.begin(), bytes.end(), data.begin());
        if (!NvStore::Models(item))
            Fail("NV item " + std::to_string(item) + " is not an item the terminal holds");
        if (!scratch.Put({item, index}, data))
            Fail("NV item " + std::to_string(item) + " has an index that does not fit it");
    }
    return scratch.Items();
}

json PrlToJson(const Prl& prl) { return {{"bits", prl.bits}, {"data", ToHex(prl.data)}}; }

Prl PrlFromJson(const json& j) { return {HexField(j, "data"), j.at("bits").get<uint32_t>()}; }

}  // namespace

void TerminalState::Validate() const {
    // Both tests are needed: the length alone would let letters in, and the digit test alone would
    // let an empty text pass.
    if (spc.size() != 6 || spc.find_first_not_of("0123456789") != std::string::npos)
        Fail("the SPC must be 6 digits");
    for (const auto* text : {&softwareVersion, &hardwareId, &otherVersion})
        if (text->size() > kMaxVersionText)
            Fail("version and identity texts hold at most 30 characters");
    for (const auto* text : {&nextAppVersion, &nextOtherVersion})
        if (*text && (*text)->size() > kMaxVersionText)
            Fail("version texts hold at most 30 characters");
    auto checkPrl = [](const Prl& p) {
        // The bytes must be just as many as the bits need, rounded up: 13 bits need (13 + 7) / 8 =
        // 2 bytes, so 1 or 3 bytes are refused. An empty PRL with 0 bits passes.
        if (p.data.size() != (p.bits + 7) / 8 || p.data.size() > kMaxPrlBytes)
            Fail("the PRL bit count does not fit its data");
    };
    checkPrl(prl);
    if (backup) checkPrl(backup->prl);
    // FromHex checks the digits; the length test makes sure they stand for 32 bytes.
    for (const auto& image : images)
        if (image.sha256.size() != 64 || !FromHex(image.sha256))
            Fail("an image digest is not 64 hexadecimal digits");
}

std::string TerminalState::ToJson() const {
    json readOnly = json::array();
    for (uint16_t item : nv.ReadOnlyItems()) readOnly.push_back(item);
    json imageList = json::array();
    for (const auto& image : images)
        imageList.push_back(
            {{"type", image.type}, {"length", image.length}, {"sha256", image.sha256}});
    // The ESN is written big-endian so the text reads like the number: 0x8F00A1B2 gives the digits
    // 8F00A1B2. FromJson reads it back in the same order.
    uint8_t esnBytes[4];
    PutBe32(esnBytes, 0, esn);
    json j = {{"esn", ToHex(esnBytes)},
              {"spc", spc},
              {"softwareVersion", softwareVersion},
              {"hardwareId", hardwareId},
              {"otherVersion", otherVersion},
              {"nv", NvItemsToJson(nv.Items())},
              {"readOnly", std::move(readOnly)},
              {"prl", PrlToJson(prl)},
              {"images", std::move(imageList)},
              {"applicationBroken", applicationBroken}};
    // Optional parts are written only when set; their absence is how FromJson knows they were
    // empty.
    if (nextAppVersion) j["nextAppVersion"] = *nextAppVersion;
    if (nextOtherVersion) j["nextOtherVersion"] = *nextOtherVersion;
    if (backup)
        j["backup"] = {{"type", backup->type},
                       {"nv", NvItemsToJson(backup->items)},
                       {"prl", PrlToJson(backup->prl)}};
    return j.dump(2) + "\n";
}

TerminalState TerminalState::FromJson(const std::string& text) {
    TerminalState s;
    try {
        const json j = json::parse(text);
        const auto esn = HexField(j, "esn");
        // GetBe32 below needs four bytes, so the length is settled first.
        if (esn.size() != 4) Fail("the ESN must be 8 hexadecimal digits");
        s.esn = GetBe32(esn, 0);
        s.spc = j.at("spc").get<std::string>();
        s.softwareVersion = j.at("softwareVersion").get<std::string>();
        s.hardwareId = j.at("hardwareId").get<std::string>();
        s.otherVersion = j.at("otherVersion").get<std::string>();
        if (j.contains("nextAppVersion"))
            s.nextAppVersion = j.at("nextAppVersion").get<std::string>();
        if (j.contains("nextOtherVersion"))
            s.nextOtherVersion = j.at("nextOtherVersion").get<std::string>();
        // Absent in the files of earlier versions: their terminals were whole.
        s.applicationBroken = j.value("applicationBroken", false);
        for (const auto& item : j.at("readOnly")) s.nv.SetReadOnly(item.get<uint16_t>());
        s.nv.ReplaceValues(NvItemsFromJson(j.at("nv")));
        s.prl = PrlFromJson(j.at("prl"));
        if (j.contains("backup")) {
            const auto& b = j.at("backup");
            s.backup = NvBackup{b.at("type").get<uint8_t>(), NvItemsFromJson(b.at("nv")),
                                PrlFromJson(b.at("prl"))};
        }
        for (const auto& image : j.at("images"))
            s.images.push_back({image.at("type").get<uint16_t>(),
                                image.at("length").get<uint32_t>(),
                                image.at("sha256").get<std::string>()});
    } catch (const json::exception& e) {
        // Syntax errors, missing fields and wrong types all arrive here as json exceptions. Errors
        // already raised by Fail are of another type and pass through unchanged.
        Fail(e.what());
    }
    // Checks that span several fields or limit a text wait until everything is read.
    s.Validate();
    return s;
}

TerminalState TerminalState::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return FromJson(text.str());
}

void TerminalState::Save(const std::string& path) const {
    // The temporary file lies in the same directory, so the rename stays within one file system
    // and replaces the old file in one step.
    const std::string temp = path + ".tmp";
    const std::string text = ToJson();
    {
        UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (!fd.Valid()) Fail("cannot write " + temp + ": " + std::strerror(errno));
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(fd.Get(), text.data() + done, text.size() - done);
            // A signal may interrupt a write before anything is written; that is no failure. A
            // short write moves `done` on and the loop sends the rest.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) Fail("cannot write " + temp + ": " + std::strerror(errno));
            done += static_cast<size_t>(n);
        }
        // The data must reach the disk before the rename; otherwise a crash could leave the final
        // name on an empty or partial file. The inner scope then closes the descriptor.
        if (::fsync(fd.Get()) != 0) Fail("cannot write " + temp + ": " + std::strerror(errno));
    }
    if (::rename(temp.c_str(), path.c_str()) != 0)
        Fail("cannot replace " + path + ": " + std::strerror(errno));
}

}  // namespace pst::sim
