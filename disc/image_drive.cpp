#include "disc/image_drive.h"

#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "disc/data_file.h"
#include "image/basics.h"
#include "image/playlist.h"
#include "messages/image_faults.h"
#include "platform/files.h"
#include "platform/interruption.h"
#include "platform/threads.h"

namespace {

// A host file as the bottom reader of a stack, which closes it.
class HostFileReader final : public OwnedReader {
  public:
    explicit HostFileReader(HostFile* file) : file_(file), size_(host_file_size(file)) {}
    ~HostFileReader() override { close_host_file(file_); }
    ImageRead read_at(std::uint64_t offset, unsigned char* buffer, std::size_t size) override {
        const HostRead read = read_host_file_at(file_, offset, buffer, size);
        if (!read.failed) {
            return {read.bytes, false};
        }
        // Without a reason, the file ended.
        const ImageFaultKind kind =
            read.error == 0 ? ImageFaultKind::none : ImageFaultKind::unreadable;
        return {read.bytes, true, {kind, read.error}};
    }
    std::uint64_t size() const override { return size_; }

  private:
    HostFile* file_;
    std::uint64_t size_;
};

// A folder holds a player's whole collection, at most this many names of
// which are tried as a child's parent.
constexpr std::size_t most_parent_candidates = 4096;

bool is_chd_name(const std::string& name) {
    constexpr std::string_view suffix = ".chd";
    return name.size() > suffix.size() &&
           same_ignoring_ascii_case(std::string_view(name).substr(name.size() - suffix.size()),
                                    suffix);
}

// The data files that a root names are found beside it, as data_file.h says;
// a child CHD's parents beside the root, or beside the data file once the
// root named one.
class RootFolder final : public ImageHost {
  public:
    explicit RootFolder(const std::string& root) : root_(root), image_folder_(folder_of(root)) {}
    DataFileOpened open_data_file(std::string_view written) override {
        DataFileName name = find_data_file(root_, written);
        if (name.path) {
            image_folder_ = folder_of(*name.path);
        }
        if (!name.path) {
            if (name.not_followed) {
                return {DataFileRefusal::not_followed, nullptr, name.shown, {}};
            }
            // Downloads keep a raw image as an ECM of it beside the sheet
            // that names the image itself; its content shows what it is.
            const DataFileName encoded = find_data_file(root_, std::string(written) + ".ecm");
            if (!encoded.path) {
                return {DataFileRefusal::missing, nullptr, name.shown, {}};
            }
            name.path = encoded.path;
        }
        PathKind kind = PathKind::missing;
        HostFile* data = open_regular_file(*name.path, false, kind);
        if (data == nullptr) {
            const bool unreadable =
                kind == PathKind::file || kind == PathKind::missing || kind == PathKind::unknown;
            return {unreadable ? DataFileRefusal::unreadable : DataFileRefusal::not_a_file,
                    nullptr,
                    name.shown,
                    {}};
        }
        return {DataFileRefusal::none, std::make_unique<HostFileReader>(data), name.shown,
                file_name_of(*name.path)};
    }
    std::vector<std::string> chd_names() override {
        int error = 0;
        std::vector<std::string> names;
        for (std::string& name : list_folder(image_folder_, error).value_or(names)) {
            if (is_chd_name(name) && names.size() < most_parent_candidates) {
                names.push_back(std::move(name));
            }
        }
        return names;
    }
    ReaderPointer open_chd_named(const std::string& name) override {
        PathKind kind = PathKind::missing;
        HostFile* file = open_regular_file(path_below(image_folder_, name), false, kind);
        if (file == nullptr) {
            return nullptr;
        }
        return std::make_unique<HostFileReader>(file);
    }
    // Without the separator that Windows leaves at the end, but a root's.
    std::string chd_folder() override {
        std::string folder = image_folder_;
        if (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\') &&
            folder[folder.size() - 2] != ':') {
            folder.pop_back();
        }
        return folder;
    }

  private:
    const std::string& root_;
    std::string image_folder_;  // of the root, or of the data file it names
};

struct WorkerThread final : ReaderThread {
    HostThreadPointer thread;
};

// The holder first: once the thread runs, nothing may fail before the
// reader holds it, which it stops before it waits for it.
ReaderThreadPointer start_worker_thread(std::function<void()> body, std::size_t stack_bytes) {
    std::unique_ptr<WorkerThread> worker(new (std::nothrow) WorkerThread);
    if (!worker) {
        return nullptr;
    }
    worker->thread = start_host_thread(std::move(body), stack_bytes);
    if (!worker->thread) {
        return nullptr;
    }
    return worker;
}

RootProblem opened_into(OpenedImage opened, ImageStack& stack, std::string& detail) {
    if (opened.problem == ImageProblem::none) {
        stack = std::move(opened.stack);
    } else if (opened.problem == ImageProblem::read_failed) {
        // The data file that failed, where it was not the root.
        detail =
            (opened.detail.empty() ? "" : opened.detail + ": ") + image_fault_reason(opened.fault);
    } else {
        detail = opened.detail;
    }
    return root_problem_of(opened.problem);
}

}  // namespace

namespace {

RootProblem open_image_root(const std::string& root, ImageStack& stack, std::string& detail) {
    PathKind kind = PathKind::missing;
    int error = 0;
    HostFile* file = open_regular_file(root, true, kind, &error);
    if (file == nullptr) {
        if (is_no_medium_error(error)) {
            return RootProblem::no_disc_in_drive;
        }
        if (kind == PathKind::missing) {
            return RootProblem::missing;
        }
        if (kind == PathKind::file && error != 0) {
            detail = host_error_text(error);
            return RootProblem::open_failed;
        }
        return RootProblem::unopenable;
    }
    auto reader = std::make_unique<HostFileReader>(file);
    const bool is_device = kind == PathKind::device;
    if (reader->size() == 0) {
        // An empty drive may open, and say so at its first read.
        unsigned char byte = 0;
        const bool no_medium =
            is_device && is_no_medium_error(reader->read_at(0, &byte, 1).fault.error);
        if (no_medium) {
            return RootProblem::no_disc_in_drive;
        }
        return is_device ? RootProblem::unopenable : RootProblem::empty;
    }
    if (is_device) {
        return opened_into(open_sectors(std::move(reader)), stack, detail);
    }
    // A CHD's workers take no interruption: the reading thread does.
    ReaderOptions options;
    options.start_worker = block_interruptions_in_this_thread;
    options.interrupted = interrupted;
    options.start_thread = start_worker_thread;
    RootFolder folder(root);
    return opened_into(open_image(std::move(reader), file_name_of(root), folder, options), stack,
                       detail);
}

}  // namespace

RootProblem open_image_drive(const std::string& root, ImageStack& stack, std::string& detail) {
    try {
        return open_image_root(root, stack, detail);
    } catch (const std::bad_alloc&) {
        // The host's side of the open: its reader, or the names beside it.
        return RootProblem::out_of_memory;
    }
}

std::optional<std::vector<std::string>> playlist_entries(const std::string& root) {
    PathKind kind = PathKind::missing;
    HostFile* file = open_regular_file(root, false, kind);
    if (file == nullptr) {
        return std::nullopt;
    }
    HostFileReader reader(file);
    const std::optional<std::string> text = whole_sheet(reader.view());
    return text ? parse_playlist(*text) : std::nullopt;
}
