// What a machine keeps between runs: named values and byte blobs, written by
// each part of the model under its own prefix ("lcd.", "fw.", ...). A part
// that finds no value of its own starts from its reset state, so a card made
// before a part existed still loads.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class State {
public:
    void set(const std::string& key, const std::string& value) { values_[key] = value; }
    void set_int(const std::string& key, int64_t v) { values_[key] = std::to_string(v); }
    void set_blob(const std::string& key, std::vector<uint8_t> b) { blobs_[key] = std::move(b); }

    std::optional<std::string> get(const std::string& key) const;
    int64_t get_int(const std::string& key, int64_t fallback) const;
    const std::vector<uint8_t>* blob(const std::string& key) const;

    // Large contents (RAMdisk chips) kept in files of their own beside the
    // state, so that a run that did not change them does not write them again.
    // Not part of serialise(): the card folder stores them (platform/host/card_dir).
    void set_file(const std::string& name, std::vector<uint8_t> b) { files_[name] = std::move(b); }
    const std::vector<uint8_t>* file(const std::string& name) const;
    const std::map<std::string, std::vector<uint8_t>>& files() const { return files_; }

    const std::map<std::string, std::string>& values() const { return values_; }
    const std::map<std::string, std::vector<uint8_t>>& blobs() const { return blobs_; }

    // The file form: a text header of values, then the blobs, then a check word.
    std::vector<uint8_t> serialise() const;
    // Throws std::runtime_error naming what is wrong.
    static State parse(const std::vector<uint8_t>& bytes);

private:
    std::map<std::string, std::string> values_;
    std::map<std::string, std::vector<uint8_t>> blobs_;
    std::map<std::string, std::vector<uint8_t>> files_;
};

uint32_t crc32(const uint8_t* p, size_t n);

}  // namespace platform
