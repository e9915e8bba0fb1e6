// The CHD reader: the open disc, its pool of decoding workers and its cache
// of decoded hunks, all taken when it opens, so that a read allocates nothing.
//
// A read asks for the hunks it needs and for those to be read after them:
// the planned ones, when the owner has said which spans it will read (a run
// reads the files of its range, each twice), else, while reads move forward,
// the next few along the track. Workers take the hunks asked for from a
// queue, the ones a read waits for first, and decode each into a slot of the
// cache. Slots that hold a decoded hunk (or its failure) stand in a
// least-recently-used list from which a new hunk takes its slot when all are
// in use. Only the reading thread gives slots out, so a slot it waits for, or
// copies from, cannot be taken from it.
#include "image/chd.h"

#include <algorithm>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "image/basics.h"
#include "image/chd_codecs.h"
#include "image/chd_format.h"
#include "image/formats.h"
#include "image/sector_repair.h"
#include "image/sha1.h"

namespace {

// The cache and the workers' memory together.
constexpr std::size_t memory_budget = std::size_t{64} << 20;
constexpr unsigned max_workers = 16;
// Where the memory for the cache runs short, what is left to the rest.
constexpr std::size_t shortage_reserve = std::size_t{4} << 20;
// A worker's stack: decoding keeps its buffers in the worker's state, and
// its deepest calls are the codec libraries' and a parent's hunk's.
constexpr std::size_t worker_stack_bytes = std::size_t{512} << 10;
// Bytes that reads ask to be decoded ahead of them, at least.
constexpr std::size_t read_ahead_bytes = 512u << 10;
constexpr auto interruption_poll = std::chrono::milliseconds(20);
constexpr std::uint32_t no_slot = UINT32_MAX;
// Planned hunks are asked for at most this part of the cache ahead of the
// reads, so that neither they nor the hunks of the file being read, which
// its second reading wants, are given up for others before they are read.
constexpr std::uint32_t plan_share_of_cache = 4;

enum class SlotState : std::uint8_t { free, queued, decoding, done };

// The raw frames of a hunk whose EDC fails and whose parity cannot mend
// them, or that a dumper marked as not read: chdman keeps a frame that fails
// its checks as it stands. A CD's hunk holds at most this many frames.
constexpr std::size_t most_frames_per_hunk = 512;
struct BadFrames {
    std::bitset<most_frames_per_hunk> damaged;
    std::bitset<most_frames_per_hunk> not_dumped;
};

struct Slot {
    std::vector<unsigned char> bytes;
    std::uint32_t hunk = 0;
    SlotState state = SlotState::free;
    ImageFaultKind fault = ImageFaultKind::none;
    int error = 0;  // the host's, for chd_hunk_unreadable
    BadFrames bad;
    // The least-recently-used list of done slots.
    std::uint32_t newer = no_slot;
    std::uint32_t older = no_slot;
};

// A worker's decoder of each CHD of the chain, with a hunk of a parent of
// which a part is wanted, and the compressed bytes of the hunk it decodes.
struct LevelState {
    ChdDecoderPointer decoder;
    std::vector<unsigned char> hunk;
};
struct WorkerState {
    std::vector<LevelState> levels;
    std::vector<unsigned char> input;
};

}  // namespace

struct ChdDisc {
    // The disc's own CHD, then its parents; the disc owns the parents' files.
    std::vector<ChdFile> chain;
    std::vector<ReaderPointer> parents;
    ReaderOptions options;
    ChdHeader header;  // the disc's own
    ChdDataTrack track;
    std::uint32_t frames_per_hunk;
    std::uint32_t last_hunk;   // of the data track
    std::uint32_t read_ahead;  // hunks along the track, without a plan
    std::uint32_t plan_ahead;  // positions of the plan
    std::uint32_t capacity;    // slots

    std::mutex host;  // one host read at a time
    std::mutex lock;  // all below
    std::condition_variable work;
    std::condition_variable decoded;
    std::vector<Slot> slots;
    std::vector<std::uint32_t> slot_of_hunk;
    // Waiting for a worker, the next first: reserved for every slot, so
    // that queueing allocates nothing.
    std::vector<std::uint32_t> queue;
    std::uint32_t newest = no_slot;
    std::uint32_t oldest = no_slot;
    std::uint32_t slots_used = 0;
    std::vector<std::uint32_t> given_back;  // queued, then not wanted; or short of memory
    bool stopping = false;
    // The slot that the reading thread waits for, or any slot's decoding
    // when it waits for one to be had.
    bool reader_waits = false;
    std::uint32_t awaited = no_slot;
    std::vector<ReaderThreadPointer> workers;
    // Each worker's, taken before it starts; reserved, so that they stay where they are.
    std::vector<WorkerState> worker_states;

    // The hunks the owner will read, in its order, with no hunk twice in a
    // row; the position of the last one read, and the first one not yet
    // asked for. Empty without a plan.
    std::vector<std::uint32_t> plan;
    std::size_t plan_read = 0;
    std::size_t plan_asked = 0;
    // Where the last read ended: a read from there moves forward.
    std::uint64_t read_end = UINT64_MAX;

    WorkerState own_state;  // of the reading thread, when no worker started, taken at the open
    // The one thread that may read: the slots, the queue's order and
    // own_state are its alone.
    std::thread::id reader;
};

namespace {

void unlink(ChdDisc& disc, std::uint32_t index) {
    Slot& slot = disc.slots[index];
    (slot.newer == no_slot ? disc.newest : disc.slots[slot.newer].older) = slot.older;
    (slot.older == no_slot ? disc.oldest : disc.slots[slot.older].newer) = slot.newer;
    slot.newer = slot.older = no_slot;
}

void make_newest(ChdDisc& disc, std::uint32_t index) {
    Slot& slot = disc.slots[index];
    slot.older = disc.newest;
    slot.newer = no_slot;
    (disc.newest == no_slot ? disc.oldest : disc.slots[disc.newest].newer) = index;
    disc.newest = index;
}

// A slot for `hunk`, queued for decoding: a free one, or the least recently
// used done one. None when every slot is queued or being decoded.
std::uint32_t queue_hunk(ChdDisc& disc, std::uint32_t hunk, bool waited_for) {
    std::uint32_t index = no_slot;
    if (!disc.given_back.empty()) {
        index = disc.given_back.back();
        disc.given_back.pop_back();
    } else if (disc.slots_used < disc.capacity) {
        index = disc.slots_used++;
    } else if (disc.oldest != no_slot) {
        index = disc.oldest;
        unlink(disc, index);
        disc.slot_of_hunk[disc.slots[index].hunk] = no_slot;
    } else {
        return no_slot;
    }
    Slot& slot = disc.slots[index];
    slot.hunk = hunk;
    slot.state = SlotState::queued;
    slot.fault = ImageFaultKind::none;
    slot.error = 0;
    disc.slot_of_hunk[hunk] = index;
    if (waited_for) {
        disc.queue.insert(disc.queue.begin(), index);
    } else {
        disc.queue.push_back(index);
    }
    disc.work.notify_one();
    return index;
}

// Why a hunk cannot be used, and the host's reason where it gave one.
struct HunkFault {
    ImageFaultKind kind;
    int error;
};
constexpr HunkFault no_fault{ImageFaultKind::none, 0};

HunkFault read_host(ChdDisc& disc, const ImageReader& file, std::uint64_t offset,
                    unsigned char* buffer, std::size_t size) {
    const std::lock_guard<std::mutex> guard(disc.host);
    const ExactRead read = read_exactly(file, offset, buffer, size);
    switch (read.shortfall) {
        case Shortfall::none:
            return no_fault;
        case Shortfall::past_end:
            return {ImageFaultKind::chd_hunk_past_end, 0};
        case Shortfall::failed:
            break;
    }
    // A host read that fails without a reason is a file that ended.
    if (read.fault.error == 0) {
        return {ImageFaultKind::chd_hunk_past_end, 0};
    }
    return {ImageFaultKind::chd_hunk_unreadable, read.fault.error};
}

HunkFault decode_hunk(ChdDisc& disc, WorkerState& state, std::size_t level, std::uint32_t hunk,
                      unsigned char* out);

// `size` bytes of the parent at `level` from its unit `unit` on, from the
// parent's hunks that hold them.
HunkFault read_parent(ChdDisc& disc, WorkerState& state, std::size_t level, std::uint64_t unit,
                      unsigned char* out, std::uint32_t size) {
    if (level == disc.chain.size()) {
        return {ImageFaultKind::chd_hunk_bad_reference, 0};  // no parent to read
    }
    const ChdHeader& parent = disc.chain[level].header;
    const std::uint64_t start = unit * parent.unit_bytes;
    if (unit > parent.logical_bytes / parent.unit_bytes || size > parent.logical_bytes - start) {
        return {ImageFaultKind::chd_hunk_bad_reference, 0};
    }
    std::vector<unsigned char>& part = state.levels[level].hunk;
    for (std::uint32_t done = 0; done < size;) {
        const std::uint64_t at = start + done;
        const auto hunk = static_cast<std::uint32_t>(at / parent.hunk_bytes);
        const auto in_hunk = static_cast<std::uint32_t>(at % parent.hunk_bytes);
        const std::uint32_t count = std::min(parent.hunk_bytes - in_hunk, size - done);
        const bool whole = count == parent.hunk_bytes;
        if (const HunkFault fault =
                decode_hunk(disc, state, level, hunk, whole ? out + done : part.data());
            fault.kind != ImageFaultKind::none) {
            return fault;
        }
        if (!whole) {
            std::memcpy(out + done, part.data() + in_hunk, count);
        }
        done += count;
    }
    return no_fault;
}

// Decodes a hunk of the CHD at `level` of the chain into `out` (the hunk it
// copies, for a copy; its parent's units, for a parent's) and checks it.
HunkFault decode_hunk(ChdDisc& disc, WorkerState& state, std::size_t level, std::uint32_t hunk,
                      unsigned char* out) {
    const ChdFile& chd = disc.chain[level];
    HunkEntry entry = chd.map[hunk];
    if (entry.kind == HunkKind::copy) {
        entry = chd.map[entry.offset];
    }
    const std::uint32_t hunk_bytes = chd.header.hunk_bytes;
    ChdDecoder* decoder = state.levels[level].decoder.get();
    switch (entry.kind) {
        case HunkKind::zeros:
            std::memset(out, 0, hunk_bytes);
            return no_fault;
        case HunkKind::uncompressed:
            if (const HunkFault fault = read_host(disc, chd.file, entry.offset, out, hunk_bytes);
                fault.kind != ImageFaultKind::none) {
                return fault;
            }
            break;
        case HunkKind::compressed:
            if (entry.length > hunk_bytes) {
                return {ImageFaultKind::chd_hunk_too_long, 0};
            }
            if (const HunkFault fault =
                    read_host(disc, chd.file, entry.offset, state.input.data(), entry.length);
                fault.kind != ImageFaultKind::none) {
                return fault;
            }
            switch (decoder == nullptr ? ChdDecoded::out_of_memory
                                       : decode_chd_hunk(*decoder, chd.header.codecs[entry.codec],
                                                         state.input.data(), entry.length, out)) {
                case ChdDecoded::hunk:
                    break;
                case ChdDecoded::damaged:
                    return {ImageFaultKind::chd_hunk_undecodable, 0};
                case ChdDecoded::out_of_memory:
                    return {ImageFaultKind::out_of_memory, 0};
            }
            break;
        case HunkKind::parent:
            // The parent's hunks are checked as they are decoded.
            return read_parent(disc, state, level + 1, entry.offset, out, hunk_bytes);
        case HunkKind::copy:  // a copy of a copy was resolved when the map was read
        case HunkKind::bad_copy:
            return {ImageFaultKind::chd_hunk_bad_reference, 0};
    }
    if (entry.has_crc && chd_crc16(out, hunk_bytes) != entry.crc) {
        return {ImageFaultKind::chd_hunk_bad_crc, 0};
    }
    return no_fault;
}

// A decoder for each CHD of the chain and the buffers of a hunk's decoding,
// all taken now; false when the memory for them cannot be had.
bool make_worker_state(const ChdDisc& disc, WorkerState& state) {
    try {
        std::uint32_t largest = 0;
        state.levels.reserve(disc.chain.size());
        for (std::size_t level = 0; level < disc.chain.size(); ++level) {
            const std::uint32_t hunk_bytes = disc.chain[level].header.hunk_bytes;
            largest = std::max(largest, hunk_bytes);
            ChdDecoderPointer decoder = make_chd_decoder(hunk_bytes);
            if (!decoder) {
                return false;
            }
            state.levels.push_back(
                {std::move(decoder), std::vector<unsigned char>(level == 0 ? 0 : hunk_bytes)});
        }
        state.input.resize(largest);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Checks the raw frames of the data track in a decoded hunk as a drive
// checks sectors, mending what their parity can; those it cannot are noted.
BadFrames check_frames(const ChdDisc& disc, std::uint32_t hunk, unsigned char* out) {
    BadFrames bad;
    const ChdDataTrack& track = disc.track;
    if ((track.data_offset != 16 && track.data_offset != 24) ||
        disc.frames_per_hunk > most_frames_per_hunk || disc.header.unit_bytes < raw_sector_size) {
        return bad;
    }
    const TrackMode mode = track.data_offset == 16 ? TrackMode::mode1 : TrackMode::mode2;
    for (std::uint32_t k = 0; k < disc.frames_per_hunk; ++k) {
        const std::uint64_t frame = std::uint64_t{hunk} * disc.frames_per_hunk + k;
        if (frame < track.first_frame || frame >= track.first_frame + track.sector_count) {
            continue;
        }
        const auto address = static_cast<std::uint32_t>(frame - track.first_frame);
        switch (check_sector(out + std::size_t{k} * disc.header.unit_bytes, mode, address)) {
            case SectorState::intact:
            case SectorState::mended:
                break;
            case SectorState::unmendable:
            case SectorState::not_a_sector:
                bad.damaged.set(k);
                break;
            case SectorState::placeholder:
                bad.not_dumped.set(k);
                break;
        }
    }
    return bad;
}

// Decodes the first queued hunk, with the lock released meanwhile.
void decode_next(ChdDisc& disc, WorkerState& state, std::unique_lock<std::mutex>& guard) {
    const std::uint32_t index = disc.queue.front();
    disc.queue.erase(disc.queue.begin());
    Slot& slot = disc.slots[index];
    slot.state = SlotState::decoding;
    const std::uint32_t hunk = slot.hunk;
    unsigned char* out = slot.bytes.data();
    guard.unlock();
    HunkFault fault{ImageFaultKind::out_of_memory, 0};
    try {
        fault = decode_hunk(disc, state, 0, hunk, out);
    } catch (const std::bad_alloc&) {
        // As the codecs' own lack of memory: the hunk's read fails with it.
    }
    const BadFrames bad =
        fault.kind == ImageFaultKind::none ? check_frames(disc, hunk, out) : BadFrames{};
    guard.lock();
    slot.state = SlotState::done;
    slot.fault = fault.kind;
    slot.error = fault.error;
    slot.bad = bad;
    make_newest(disc, index);
    if (disc.reader_waits && (disc.awaited == index || disc.awaited == no_slot)) {
        disc.decoded.notify_one();  // the reading thread, the one that waits
    }
}

void run_worker(ChdDisc& disc, WorkerState& state) {
    if (disc.options.start_worker) {
        disc.options.start_worker();
    }
    std::unique_lock<std::mutex> guard(disc.lock);
    while (true) {
        disc.work.wait(guard, [&] { return disc.stopping || !disc.queue.empty(); });
        if (disc.stopping) {
            return;
        }
        decode_next(disc, state, guard);
    }
}

std::uint32_t hunk_of_sector(const ChdDisc& disc, std::uint64_t sector) {
    return static_cast<std::uint32_t>((disc.track.first_frame + sector) / disc.frames_per_hunk);
}

// Waits until `hunk` is decoded, queueing it first when it is not; no slot
// when the caller's interruption came first.
std::uint32_t wait_for_hunk(ChdDisc& disc, std::unique_lock<std::mutex>& guard,
                            std::uint32_t hunk) {
    std::uint32_t index = disc.slot_of_hunk[hunk];
    if (index == no_slot) {
        index = queue_hunk(disc, hunk, true);
    } else if (disc.slots[index].state == SlotState::queued) {
        // Asked for ahead of time, now waited for: first in the queue.
        const auto at = std::find(disc.queue.begin(), disc.queue.end(), index);
        disc.queue.erase(at);
        disc.queue.insert(disc.queue.begin(), index);
    }
    while (index == no_slot || disc.slots[index].state != SlotState::done) {
        if (disc.options.interrupted && disc.options.interrupted()) {
            return no_slot;
        }
        if (disc.workers.empty()) {
            // The system started no thread: the reading thread decodes.
            decode_next(disc, disc.own_state, guard);
        } else {
            disc.reader_waits = true;
            disc.awaited = index;
            disc.decoded.wait_for(guard, interruption_poll);
            disc.reader_waits = false;
        }
        if (index == no_slot) {
            index = queue_hunk(disc, hunk, true);
        }
    }
    return index;
}

// Asks for the hunks after `hunk`, up to `limit` and read_ahead of them.
void ask_ahead(ChdDisc& disc, std::uint32_t hunk, std::uint32_t limit) {
    if (disc.workers.empty()) {
        return;  // nobody to decode ahead
    }
    const std::uint32_t last =
        std::min<std::uint64_t>(limit, std::uint64_t{hunk} + disc.read_ahead);
    for (std::uint32_t next = hunk + 1; next <= last && next > hunk; ++next) {
        if (disc.slot_of_hunk[next] == no_slot && queue_hunk(disc, next, false) == no_slot) {
            return;
        }
    }
}

// Asks for the planned hunks from the last one read to plan_ahead positions
// past it that have no slot yet.
void ask_planned(ChdDisc& disc) {
    if (disc.workers.empty()) {
        return;
    }
    const std::size_t end =
        std::min<std::size_t>(disc.plan.size(), disc.plan_read + disc.plan_ahead + 1);
    disc.plan_asked = std::max(disc.plan_asked, disc.plan_read);
    for (; disc.plan_asked < end; ++disc.plan_asked) {
        const std::uint32_t hunk = disc.plan[disc.plan_asked];
        if (disc.slot_of_hunk[hunk] == no_slot && queue_hunk(disc, hunk, false) == no_slot) {
            return;  // every slot is in use: again at the next read
        }
    }
}

// Moves the plan on to `hunk` where the plan has it next, within the hunks
// asked for; a hunk outside the plan (a directory's) leaves it where it is.
void follow_plan(ChdDisc& disc, std::uint32_t hunk) {
    const std::size_t end =
        std::min<std::size_t>(disc.plan.size(), disc.plan_read + disc.plan_ahead + 1);
    for (std::size_t at = disc.plan_read; at < end; ++at) {
        if (disc.plan[at] == hunk) {
            disc.plan_read = at;
            break;
        }
    }
    ask_planned(disc);
}

ImageRead read_from_cache(ChdDisc& disc, std::uint64_t offset, unsigned char* buffer,
                          std::size_t size) {
    const std::uint64_t total = disc.track.sector_count * user_bytes;
    if (offset >= total) {
        return {0, false};
    }
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, total - offset));
    if (size == 0) {
        return {0, false};
    }
    std::size_t done = 0;
    if (std::this_thread::get_id() != disc.reader) {
        const std::uint64_t frame = disc.track.first_frame + offset / user_bytes;
        return {0,
                true,
                {ImageFaultKind::chd_other_thread, 0, 0, hunk_of_sector(disc, offset / user_bytes),
                 frame}};
    }
    std::unique_lock<std::mutex> guard(disc.lock);
    // A read wants its own hunks; one that goes on from the last, with no
    // plan, the track's next ones too.
    const std::uint32_t ahead_limit = offset == disc.read_end && disc.plan.empty()
                                          ? disc.last_hunk
                                          : hunk_of_sector(disc, (offset + size - 1) / user_bytes);
    disc.read_end = offset + size;
    while (done < size) {
        const std::uint64_t sector = (offset + done) / user_bytes;
        const std::uint32_t hunk = hunk_of_sector(disc, sector);
        const std::uint64_t frame = disc.track.first_frame + sector;
        std::uint32_t index = no_slot;
        // A hunk that found no memory is not kept: decoded ahead, it is
        // decoded once more now, and a later read tries it again.
        for (int tries = 0; tries < 2; ++tries) {
            index = wait_for_hunk(disc, guard, hunk);
            if (index == no_slot || disc.slots[index].fault != ImageFaultKind::out_of_memory) {
                break;
            }
            unlink(disc, index);
            disc.slots[index].state = SlotState::free;
            disc.slot_of_hunk[hunk] = no_slot;
            disc.given_back.push_back(index);
        }
        if (index == no_slot) {
            return {done, true, {ImageFaultKind::interrupted, 0, 0, hunk, frame}};
        }
        const Slot& slot = disc.slots[index];
        if (slot.fault != ImageFaultKind::none) {
            return {done, true, {slot.fault, slot.error, 0, hunk, frame}};
        }
        unlink(disc, index);
        make_newest(disc, index);
        // The slot is done, and only this thread gives slots out: no one
        // writes it while the workers go on without waiting for the copy.
        guard.unlock();
        // The user data of every sector wanted from this hunk.
        while (done < size && hunk_of_sector(disc, (offset + done) / user_bytes) == hunk) {
            const std::uint64_t position = offset + done;
            const std::uint64_t in_hunk =
                (disc.track.first_frame + position / user_bytes) % disc.frames_per_hunk;
            const std::uint64_t in_sector = position % user_bytes;
            const std::size_t count = static_cast<std::size_t>(
                std::min<std::uint64_t>(user_bytes - in_sector, size - done));
            if (slot.bad.damaged.test(in_hunk) || slot.bad.not_dumped.test(in_hunk)) {
                const std::uint64_t bad_frame = disc.track.first_frame + position / user_bytes;
                return {done,
                        true,
                        {slot.bad.damaged.test(in_hunk) ? ImageFaultKind::sector_damaged
                                                        : ImageFaultKind::sector_not_dumped,
                         0, bad_frame, hunk, bad_frame}};
            }
            std::memcpy(buffer + done,
                        slot.bytes.data() + in_hunk * disc.header.unit_bytes +
                            disc.track.data_offset + in_sector,
                        count);
            done += count;
        }
        guard.lock();
        // After the copy: asking ahead may take this hunk's slot.
        if (!disc.plan.empty()) {
            follow_plan(disc, hunk);
        }
        ask_ahead(disc, hunk, ahead_limit);
    }
    return {done, false};
}

// Nothing a read does allocates once the disc is open; should the standard
// library still find no memory, the read fails with that.
ImageRead read_sectors(void* context, std::uint64_t offset, unsigned char* buffer,
                       std::size_t size) {
    ChdDisc& disc = *static_cast<ChdDisc*>(context);
    try {
        return read_from_cache(disc, offset, buffer, size);
    } catch (const std::bad_alloc&) {
        const std::uint64_t sector = offset / user_bytes;
        return {0,
                true,
                {ImageFaultKind::out_of_memory, 0, 0, hunk_of_sector(disc, sector),
                 disc.track.first_frame + sector}};
    }
}

struct StandardThread final : ReaderThread {
    std::thread thread;
    ~StandardThread() override {
        if (thread.joinable()) {
            thread.join();
        }
    }
};

// The standard library's thread, where the owner gives no way of starting one.
ReaderThreadPointer start_standard_thread(std::function<void()> body, std::size_t) {
    std::unique_ptr<StandardThread> started(new (std::nothrow) StandardThread);
    if (!started) {
        return nullptr;
    }
    try {
        started->thread = std::thread(std::move(body));
    } catch (const std::system_error&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return started;
}

// Slots given back, a few at a time, until shortage_reserve can be had for
// the rest of the run (the workers' states, taken after the cache, may have
// used what the cache left), as long as `least` remain.
void leave_room(ChdDisc& disc, std::uint32_t least) {
    const auto step = static_cast<std::uint32_t>(
        std::max<std::size_t>(1, (std::size_t{1} << 20) / disc.header.hunk_bytes));
    while (disc.capacity > least &&
           !std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[shortage_reserve])) {
        disc.capacity = disc.capacity > least + step ? disc.capacity - step : least;
        // No hunk is queued yet: the workers touch no slot.
        const std::lock_guard<std::mutex> guard(disc.lock);
        disc.slots.resize(disc.capacity);
    }
}

// Workers for the machine's cores, as many as leave room for a cache of a
// few hunks each; the cache's slots and every worker's state are taken now,
// so that reading allocates nothing. Where memory runs short there are
// fewer slots and fewer workers; false when not even the least can be had.
bool plan_memory(ChdDisc& disc) {
    const std::size_t hunk = disc.header.hunk_bytes;
    std::size_t per_worker = hunk;
    for (const ChdFile& chd : disc.chain) {
        per_worker += chd_decoder_bytes(chd.header.hunk_bytes) + chd.header.hunk_bytes;
    }
    unsigned workers = disc.options.workers;
    if (workers == 0) {
        workers = std::max(1u, std::thread::hardware_concurrency());
    }
    workers = std::min(workers, max_workers);
    while (workers > 1 && workers * per_worker + (2 * workers + 2) * hunk > memory_budget) {
        --workers;
    }
    const std::size_t cache = memory_budget - std::min(memory_budget, workers * per_worker);
    const auto wanted = static_cast<std::uint32_t>(
        std::min<std::size_t>(disc.header.hunk_count, std::max<std::size_t>(2, cache / hunk)));
    // One worker's state before the cache, which could otherwise take the
    // memory that the least decoding needs.
    WorkerState spare;
    if (!make_worker_state(disc, spare)) {
        return false;
    }
    bool has_spare = true;
    disc.slots.resize(wanted);
    const std::uint32_t least = std::min<std::uint32_t>(2, wanted);
    std::uint32_t had = 0;
    try {
        for (; had < wanted; ++had) {
            disc.slots[had].bytes.resize(hunk);
        }
    } catch (const std::bad_alloc&) {
        if (had < least) {
            return false;
        }
        // A quarter goes back, and at least shortage_reserve, for the other
        // workers, their stacks and what libFLAC and the rest of the run
        // take as they go.
        const std::uint32_t back =
            std::max<std::uint32_t>(had / 4, static_cast<std::uint32_t>(shortage_reserve / hunk));
        had = had > least + back ? had - back : least;
        disc.slots.resize(had);  // which frees the bytes of the slots given back
    }
    disc.capacity = had;
    disc.queue.reserve(disc.capacity);
    disc.given_back.reserve(disc.capacity);  // so that giving back takes no memory
    const auto start =
        disc.options.start_thread ? disc.options.start_thread : start_standard_thread;
    disc.worker_states.reserve(workers);
    disc.workers.reserve(workers);
    // As many as the system and the memory give.
    for (unsigned i = 0; i < workers && !disc.options.no_threads; ++i) {
        WorkerState state;
        if (has_spare) {
            state = std::move(spare);
            has_spare = false;
        } else if (!make_worker_state(disc, state)) {
            break;
        }
        disc.worker_states.push_back(std::move(state));
        WorkerState& own = disc.worker_states.back();
        ReaderThreadPointer thread =
            start([&disc, &own] { run_worker(disc, own); }, worker_stack_bytes);
        if (!thread) {
            if (!has_spare) {
                spare = std::move(own);
                has_spare = true;
            }
            disc.worker_states.pop_back();
            break;
        }
        disc.workers.push_back(std::move(thread));
    }
    // No worker: the reading thread decodes.
    if (disc.workers.empty()) {
        if (has_spare) {
            disc.own_state = std::move(spare);
        } else if (!make_worker_state(disc, disc.own_state)) {
            return false;
        }
    }
    leave_room(disc, least);
    disc.read_ahead = static_cast<std::uint32_t>(std::min<std::size_t>(
        std::max<std::size_t>(2 * workers, read_ahead_bytes / hunk), disc.capacity / 4));
    disc.plan_ahead = disc.capacity / plan_share_of_cache;
    return true;
}

}  // namespace

void ChdDiscCloser::operator()(ChdDisc* disc) const {
    {
        const std::lock_guard<std::mutex> guard(disc->lock);
        disc->stopping = true;
    }
    disc->work.notify_all();
    disc->workers.clear();  // each waits for its thread
    delete disc;
}

namespace {

std::string hex_of(const ChdSha1& sha1) {
    constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : sha1) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

// Whether a file is a version 5 CHD of the SHA-1 `wanted`, by which a child
// names its parent, that does not name that SHA-1 as its own parent. A child
// of the same bytes as its parent has the parent's SHA-1; it is never the
// parent, which would be itself.
bool is_parent_of_sha1(const ImageReader& file, const ChdSha1& wanted) {
    std::array<unsigned char, chd_header_bytes> bytes{};
    return looks_like_chd(file) && read_fully(file, 0, bytes.data(), bytes.size()) &&
           big_endian(bytes.data() + 12, 4) == 5 &&
           std::equal(wanted.begin(), wanted.end(), bytes.begin() + 84) &&
           !std::equal(wanted.begin(), wanted.end(), bytes.begin() + 104);
}

// The CHD beside the child whose SHA-1 the child names; null when none is.
ReaderPointer find_parent(ChdNeighbours& neighbours, const ChdSha1& wanted) {
    for (const std::string& name : neighbours.chd_names()) {
        ReaderPointer candidate = neighbours.open_chd_named(name);
        if (candidate && is_parent_of_sha1(candidate->view(), wanted)) {
            return candidate;
        }
    }
    return nullptr;
}

// Each parent the last of the chain names, until one names none; a chain
// that loops ends deeper than a chain may be.
ChdProblem open_parents(ChdDisc& disc, ChdNeighbours* neighbours, ChdOpened& opened) {
    while (disc.chain.back().header.has_parent) {
        const ChdHeader& child = disc.chain.back().header;
        if (disc.chain.size() == chd_longest_chain) {
            return ChdProblem::parent_chain_damaged;
        }
        ReaderPointer parent =
            neighbours == nullptr ? nullptr : find_parent(*neighbours, child.parent_sha1);
        if (!parent) {
            opened.missing_parent = hex_of(child.parent_sha1);
            opened.folder = neighbours == nullptr ? std::string() : neighbours->chd_folder();
            return ChdProblem::parent_missing;
        }
        ChdFile file{parent->view(), {}, {}};
        ChdProblem problem = read_chd_header(file.file, file.header);
        if (problem == ChdProblem::none) {
            problem = read_chd_map(file.file, file.header, file.map);
        }
        if (problem == ChdProblem::unreadable) {
            return problem;
        }
        if (problem != ChdProblem::none || file.header.unit_bytes != child.unit_bytes) {
            return ChdProblem::parent_chain_damaged;
        }
        disc.parents.push_back(std::move(parent));
        disc.chain.push_back(std::move(file));
    }
    return ChdProblem::none;
}

}  // namespace

namespace {

ChdOpened open_disc(const ImageReader& file, const ReaderOptions& options,
                    ChdNeighbours* neighbours) {
    ChdFile own{file, {}, {}};
    ChdDataTrack track{};
    ChdProblem problem = read_chd_header(file, own.header);
    if (problem == ChdProblem::none) {
        problem = find_chd_data_track(file, own.header, track);
    }
    if (problem == ChdProblem::none) {
        problem = read_chd_map(file, own.header, own.map);
    }
    if (problem == ChdProblem::none && track.sector_count == 0) {
        problem = ChdProblem::no_data_track;
    }
    ChdOpened opened{problem, nullptr, {}, {}};
    if (problem != ChdProblem::none) {
        return opened;
    }
    ChdDiscPointer disc(new ChdDisc);
    disc->header = own.header;
    disc->chain.push_back(std::move(own));
    opened.problem = open_parents(*disc, neighbours, opened);
    if (opened.problem != ChdProblem::none) {
        return opened;
    }
    disc->options = options;
    disc->track = track;
    disc->frames_per_hunk = disc->header.hunk_bytes / disc->header.unit_bytes;
    disc->last_hunk = hunk_of_sector(*disc, track.sector_count - 1);
    disc->slot_of_hunk.assign(disc->header.hunk_count, no_slot);
    disc->reader = std::this_thread::get_id();
    if (!plan_memory(*disc)) {
        opened.problem = ChdProblem::out_of_memory;
        return opened;
    }
    opened.disc = std::move(disc);
    return opened;
}

}  // namespace

ChdOpened open_chd(const ImageReader& file, const ReaderOptions& options,
                   ChdNeighbours* neighbours) {
    try {
        return open_disc(file, options, neighbours);
    } catch (const std::bad_alloc&) {
        // The map, the metadata, a parent's, the cache or the workers' state.
        return {ChdProblem::out_of_memory, nullptr, {}, {}};
    }
}

void expect_chd_reads(ChdDisc& disc, const std::vector<ByteSpan>& spans) {
    if (std::this_thread::get_id() != disc.reader) {
        return;  // only the reading thread asks for hunks
    }
    const std::uint64_t total = disc.track.sector_count * user_bytes;
    const std::lock_guard<std::mutex> guard(disc.lock);
    // Hunks asked for along the track and not yet taken by a worker are not
    // decoded: their slots go first to the plan's.
    for (const std::uint32_t index : disc.queue) {
        disc.slots[index].state = SlotState::free;
        disc.slot_of_hunk[disc.slots[index].hunk] = no_slot;
    }
    disc.given_back.insert(disc.given_back.end(), disc.queue.begin(), disc.queue.end());
    disc.queue.clear();
    disc.plan.clear();
    disc.plan_read = disc.plan_asked = 0;
    try {
        for (const ByteSpan& span : spans) {
            if (span.size == 0 || span.offset >= total) {
                continue;
            }
            const std::uint64_t end = std::min(total, span.offset + span.size);
            const std::uint32_t last = hunk_of_sector(disc, (end - 1) / user_bytes);
            for (std::uint32_t hunk = hunk_of_sector(disc, span.offset / user_bytes); hunk <= last;
                 ++hunk) {
                if (disc.plan.empty() || disc.plan.back() != hunk) {
                    disc.plan.push_back(hunk);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        // Without room for the plan, reads go along the track as without one.
        disc.plan.clear();
        disc.plan.shrink_to_fit();
    }
    ask_planned(disc);
}

ImageReader chd_data_track(ChdDisc& disc) {
    return {&disc, read_sectors, disc.track.sector_count * user_bytes};
}

ChdLayout chd_layout(const ChdDisc& disc) {
    return {disc.header.hunk_bytes,  disc.header.hunk_count, disc.track.first_frame,
            disc.track.sector_count, disc.track.data_offset, disc.header.unit_bytes,
            disc.chain.size()};
}

namespace {

// The CHD over the file it decodes, which it owns: the disc, and so its
// workers, end before the file is closed (the disc closes its parents).
// Every hunk decoded once more, from the reading thread with a decoder of its
// own, and the SHA-1 of the logical bytes against the header's.
std::optional<OwnedReader::WholeCheck> chd_check_whole(ChdDisc& disc) {
    constexpr const char* what = "CHD file's own SHA-1 of its data";
    WorkerState state;
    std::vector<unsigned char> hunk(disc.header.hunk_bytes);
    if (!make_worker_state(disc, state)) {
        return OwnedReader::WholeCheck{what, false, false};
    }
    Sha1 sha1;
    std::uint64_t left = disc.header.logical_bytes;
    for (std::uint32_t index = 0; index < disc.header.hunk_count && left > 0; ++index) {
        if (disc.options.interrupted && disc.options.interrupted()) {
            return std::nullopt;
        }
        if (decode_hunk(disc, state, 0, index, hunk.data()).kind != ImageFaultKind::none) {
            return OwnedReader::WholeCheck{what, false, false};
        }
        const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(left, hunk.size()));
        sha1.take(hunk.data(), take);
        left -= take;
    }
    return OwnedReader::WholeCheck{what, left == 0 && sha1.finish() == disc.header.raw_sha1, true};
}

class ChdReader final : public OwnedReader {
  public:
    ChdReader(ReaderPointer file, ChdDiscPointer disc)
        : file_(std::move(file)), disc_(std::move(disc)), sectors_(chd_data_track(*disc_)) {}
    ImageRead read_at(std::uint64_t offset, unsigned char* buffer, std::size_t size) override {
        return sectors_.read_at(sectors_.context, offset, buffer, size);
    }
    std::uint64_t size() const override { return sectors_.size; }
    void expect_reads(const std::vector<ByteSpan>& spans) override {
        expect_chd_reads(*disc_, spans);
    }
    std::optional<WholeCheck> check_whole() override { return chd_check_whole(*disc_); }

  private:
    ReaderPointer file_;
    ChdDiscPointer disc_;
    ImageReader sectors_;
};

ImageProblem image_problem_of(ChdProblem problem) {
    switch (problem) {
        case ChdProblem::none:
            return ImageProblem::none;
        case ChdProblem::not_chd:
            return ImageProblem::not_a_disc;
        case ChdProblem::unreadable:
            return ImageProblem::unreadable;
        case ChdProblem::old_version:
            return ImageProblem::chd_old_version;
        case ChdProblem::newer_version:
            return ImageProblem::chd_newer_version;
        case ChdProblem::parent_missing:
            return ImageProblem::chd_parent_missing;
        case ChdProblem::not_cd:
            return ImageProblem::chd_not_cd;
        case ChdProblem::unknown_codec:
            return ImageProblem::chd_unknown_codec;
        case ChdProblem::damaged:
            return ImageProblem::chd_damaged;
        case ChdProblem::no_data_track:
            return ImageProblem::chd_no_data_track;
        case ChdProblem::parent_chain_damaged:
            return ImageProblem::chd_parent_chain_damaged;
        case ChdProblem::unknown_dvd_codec:
            return ImageProblem::chd_unknown_dvd_codec;
        case ChdProblem::out_of_memory:
            return ImageProblem::out_of_memory;
    }
    return ImageProblem::chd_damaged;
}

}  // namespace

FormatOpening open_chd_format(FormatInput input) {
    ChdOpened opened = open_chd(input.file->view(), input.options, &input.host);
    if (opened.problem != ChdProblem::none) {
        FormatOpening refused = no_disc(image_problem_of(opened.problem));
        if (opened.problem == ChdProblem::parent_missing) {
            refused.detail = opened.missing_parent + '\n' + opened.folder;
        }
        return refused;
    }
    FormatOpening opening;
    opening.reader = std::make_unique<ChdReader>(std::move(input.file), std::move(opened.disc));
    opening.track = DataTrack{{user_bytes, 0}, 0};
    return opening;
}
