// The encoders or decoders registered from outside a unit: at most `capacity`,
// one per payload type, none for a built-in type. A registration in use by a
// channel cannot be taken back.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include "audio/builtin_codecs.h"
#include "hi_types.h"

namespace mpi::audio {

// The owner supplies its own error codes, so the same registry can answer in the terms of
// whichever unit holds it.
struct RegistryCodes {
    HI_S32 null_ptr, illegal, exist, full, unexist, busy;
};

template <class Record>
class CodecRegistry {
public:
    CodecRegistry(size_t capacity, RegistryCodes codes) : capacity_(capacity), codes_(codes) {}

    HI_S32 add(const Record& record, HI_S32* handle) {
        std::lock_guard<std::mutex> l(lock_);
        // A built-in type gives the same code as a type registered twice.
        if (is_builtin(record.enType)) return codes_.exist;
        // Counted afresh because slots_ can have holes: capacity limits the live records, not the
        // length of the vector.
        size_t used = 0;
        for (const Slot& s : slots_) {
            if (!s.record) continue;
            ++used;
            if (s.record->enType == record.enType) return codes_.exist;
        }
        if (used >= capacity_) return codes_.full;
        // The handle is the slot's index, so removed slots are emptied and reused, not erased,
        // which would shift the other handles. After handles 0, 1 and 2 are given out and 1 is
        // removed, the next record gets 1.
        size_t i = 0;
        while (i < slots_.size() && slots_[i].record) ++i;
        if (i == slots_.size()) slots_.emplace_back();
        slots_[i] = {record, 0};
        *handle = HI_S32(i);
        return HI_SUCCESS;
    }

    HI_S32 remove(HI_S32 handle) {
        std::lock_guard<std::mutex> l(lock_);
        if (handle < 0 || size_t(handle) >= slots_.size() || !slots_[handle].record) return codes_.unexist;
        if (slots_[handle].users > 0) return codes_.busy;
        slots_[handle] = {};
        return HI_SUCCESS;
    }

    // The record registered for `type`, counted as in use until release().
    std::optional<Record> acquire(int type) {
        std::lock_guard<std::mutex> l(lock_);
        for (Slot& s : slots_) {
            if (s.record && s.record->enType == type) {
                // Each acquire() needs one release() of the same type; until then remove() answers
                // busy. The caller gets a copy of the record.
                ++s.users;
                return s.record;
            }
        }
        return std::nullopt;
    }

    // Does nothing for an unknown type or a count already at 0, as can happen when a channel lets
    // go after clear().
    void release(int type) {
        std::lock_guard<std::mutex> l(lock_);
        for (Slot& s : slots_)
            if (s.record && s.record->enType == type && s.users > 0) --s.users;
    }

    std::vector<int> types() {
        std::lock_guard<std::mutex> l(lock_);
        std::vector<int> out;
        for (const Slot& s : slots_)
            if (s.record) out.push_back(s.record->enType);
        return out;
    }

    // Drops records even while they are in use, and handles start again from 0.
    void clear() {
        std::lock_guard<std::mutex> l(lock_);
        slots_.clear();
    }

private:
    struct Slot {
        std::optional<Record> record;
        int users = 0;
    };
    std::mutex lock_;
    std::vector<Slot> slots_;
    const size_t capacity_;
    const RegistryCodes codes_;
};

}  // namespace mpi::audio
