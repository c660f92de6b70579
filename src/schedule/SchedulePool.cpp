#include "schedule/SchedulePool.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace nocturna {
namespace {

constexpr std::uint64_t kFnvOffset = 14695981039346656037ULL;
constexpr std::uint64_t kFnvPrime = 1099511628211ULL;

void HashBytes(std::uint64_t& hash, std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t byte : bytes) {
        hash = (hash ^ byte) * kFnvPrime;
    }
}

// Over the bytes a unit stores, so padding inside the records never enters the hash.
std::uint64_t HashOf(const YearSchedule& days) {
    std::uint64_t hash = kFnvOffset;
    for (const DayRecord& day : days) {
        HashBytes(hash, day.ToBytes());
    }
    return hash;
}

std::uint64_t HashOf(const YearStates& states) {
    std::uint64_t hash = kFnvOffset;
    for (const DayState state : states) {
        const auto number = static_cast<std::uint8_t>(state);
        HashBytes(hash, std::span<const std::uint8_t>(&number, 1));
    }
    return hash;
}

}  // namespace

template <typename Block>
void SchedulePool::ShareBlock(Buckets<Block>& buckets, std::shared_ptr<Block>& block,
                              std::uint64_t hash) {
    std::vector<std::weak_ptr<Block>>& bucket = buckets[hash];
    std::erase_if(bucket, [](const std::weak_ptr<Block>& each) { return each.expired(); });
    for (const std::weak_ptr<Block>& each : bucket) {
        // A block changed in place by its sole holder since it was offered no longer
        // matches its hash; comparing the content keeps that from sharing a wrong block.
        std::shared_ptr<Block> held = each.lock();
        if (held == block) {
            return;
        }
        if (held != nullptr && *held == *block) {
            block = std::move(held);
            return;
        }
    }
    bucket.push_back(block);
}

void SchedulePool::Share(UnitSchedule& schedule) {
    ShareBlock(days_, schedule.days_, HashOf(*schedule.days_));
    ShareBlock(states_, schedule.states_, HashOf(*schedule.states_));
}

std::size_t SchedulePool::LiveBlocks() const {
    std::size_t live = 0;
    const auto count = [&live](const auto& buckets) {
        for (const auto& [hash, bucket] : buckets) {
            live += static_cast<std::size_t>(std::count_if(
                bucket.begin(), bucket.end(), [](const auto& each) { return !each.expired(); }));
        }
    };
    count(days_);
    count(states_);
    return live;
}

}  // namespace nocturna
