// Time_Wheel: one time series at up to nine resolutions. The finest tier
// takes every insert, in any order inside its window; each coarser tier is
// filled by rolling up completed periods of the tier below when the caller
// flushes. Queries read one tier.
#pragma once

#include <cstdint>
#include <span>

#include "ohlc.h"
#include "time_ring.h"
#include "ts_alloc.h"

constexpr int MAX_TIERS = 9;

struct Tier_Config {
    int64_t granularity;  // seconds per slot
    int32_t entries;      // slots
};

enum class Interpolation_Mode { None, Previous, Linear };

template <class T>
struct Time_Wheel {
    int64_t current_time;  // largest timestamp inserted so far
    int32_t current_slot;  // finest-tier slot of the last insert
    int64_t epoch;         // origin of finest-tier slots: the first timestamp aligned down
    double tier0_inv_granularity;
    OHLC_Entry<T>* entries;  // all tiers' slots back to back, 64-byte aligned
    int64_t entry_count;
    int32_t tier_offsets[MAX_TIERS];
    int32_t tier_capacities[MAX_TIERS];
    int32_t tier_slots[MAX_TIERS];  // slot last written by a roll-up
    int64_t tier_base_times[MAX_TIERS];  // timestamp of slot 0, a multiple of the tier's granularity
    double tier_inv_granularities[MAX_TIERS];
    int64_t tier_granularities[MAX_TIERS];
    uint16_t pending_rollups;  // bit 0: completed periods of the finest tier wait for a flush
    int64_t dirty_min[MAX_TIERS];  // late data still to re-aggregate, per tier from 1 up
    int64_t dirty_max[MAX_TIERS];
    int32_t num_tiers;
    bool initialized;
    TS_Allocator allocator;
    // Per tier from 1 up: start of the earliest period not yet rolled up
    // from the tier below. Every earlier period of the tier is final.
    int64_t rolled_until[MAX_TIERS];
    // Per tier, the constant that turns the slot's remainder by the
    // capacity into multiplications.
    uint64_t tier_mod_magic[MAX_TIERS];
};

// Built-in configurations: 9 tiers from 1 second to 364 days, and 3 tiers
// from 1 second to 1 hour.
std::span<const Tier_Config> time_wheel_default_config();
std::span<const Tier_Config> time_wheel_minimal_config();

// Uses the first 9 tiers. Each granularity must be a whole multiple of the
// one before and larger (a broken configuration stops the program); nullptr
// when an allocation fails or the configuration is empty.
template <class T>
Time_Wheel<T>* time_wheel_create_with_config(std::span<const Tier_Config> config, TS_Allocator allocator);
template <class T>
Time_Wheel<T>* time_wheel_create(TS_Allocator allocator);
template <class T>
Time_Wheel<T>* time_wheel_create_minimal(TS_Allocator allocator);
template <class T>
void time_wheel_destroy(Time_Wheel<T>* wheel);

// Values at or below current_time minus the finest tier's span are dropped.
// A timestamp in a later period resets the finest-tier slots it skips;
// should that discard finest-tier data not yet rolled up, the due roll-ups
// run first, so no completed period is lost between flushes.
template <class T>
void time_wheel_insert(Time_Wheel<T>* wheel, int64_t ts, T value);
// Same result as inserting the pairs one by one; nothing happens when the
// slices are empty or of different lengths.
template <class T>
void time_wheel_insert_batch(Time_Wheel<T>* wheel, std::span<const int64_t> timestamps, std::span<const T> values);

template <class T>
Entry_Lookup<T> time_wheel_get(const Time_Wheel<T>* wheel, int64_t ts, int tier);
// Finest tier holding a valid entry for ts inside its window, or -1.
template <class T>
int find_best_tier(const Time_Wheel<T>* wheel, int64_t ts);
template <class T>
Entry_Range<T> time_wheel_range(const Time_Wheel<T>* wheel, int64_t start, int64_t end, int tier,
                                TS_Allocator allocator);
template <class T>
OHLC_Entry<T> aggregate_range(const Time_Wheel<T>* wheel, int tier, int64_t start, int64_t end);
// Fills out[i] with the finest tier's entry of timestamp i; returns the
// number of valid entries after filling gaps by the mode.
template <class T>
int64_t time_wheel_export(const Time_Wheel<T>* wheel, std::span<OHLC_Entry<T>> out, Interpolation_Mode mode);

// Re-aggregates late data, then rolls every completed period not yet rolled
// up into the tiers above.
template <class T>
void time_wheel_flush_rollups(Time_Wheel<T>* wheel);
// Rolls the completed periods of tier k not yet rolled up into tier k + 1.
template <class T>
void time_wheel_rollup_tier(Time_Wheel<T>* wheel, int k);
// Recomputes the slot of tier t holding period_start from the tier below.
template <class T>
void re_aggregate_slot(Time_Wheel<T>* wheel, int t, int64_t period_start);
template <class T>
void mark_dirty_tiers(Time_Wheel<T>* wheel, int64_t ts);
