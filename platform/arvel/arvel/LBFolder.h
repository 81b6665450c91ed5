#pragma once
// The door through which files are read: a file is opened once, by descriptor, and what is read is
// what was opened and checked. LBInputFile is an opened file; LBFolder a folder opened by
// descriptor, beneath which files are opened without any link leading out of it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arvel/ArvelExport.h"

// Which file a descriptor or an entry is: equal identities are one file.
struct LBFileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const LBFileIdentity&, const LBFileIdentity&) = default;
};

// What a name is, without following it if it is a link.
enum class LBFileKind { File, Folder, Link, Fifo, Device, Socket, Missing, Other };

// Why a file was not opened.
enum class LBOpenRefusal {
  None,
  Missing,       // no such file (or a component is no folder)
  LeadsOut,      // a link, or "..", leads out of the folder it is opened beneath
  Outside,       // the path lies in none of the folders it may be opened beneath
  NotRegular,    // a FIFO, a device, a socket or a folder: refused unread (kind says which)
  TooManyLinks,  // links that lead to links, too many to follow
  System,        // another failure of the system (permissions, no memory, ...): see failure()
};

// An opened file. A regular file is read at positions of the reader's own (two readers of one
// descriptor do not disturb each other); standard input is read as it comes. Copies share the
// descriptor, which is closed with the last of them.
class ARVEL_API LBInputFile {
 public:
  // No file: failure() says "no file".
  LBInputFile();

  // A file that a host or the user names: links in the path are followed, since the path is theirs.
  // Only a regular file is kept open: a FIFO, a device, a socket or a folder is refused at once,
  // without a byte read and without waiting (the open does not block on a FIFO).
  static LBInputFile openNamed(const char* path);
  // Standard input, whatever it is (a pipe, a terminal, a file): read as it comes.
  static LBInputFile standardInput();

  bool isOpen() const { return handle_ != nullptr; }
  // Why the file is not open; empty when it is.
  const std::string& failure() const { return failure_; }
  LBOpenRefusal refusal() const { return refusal_; }
  // For NotRegular: what the name was.
  LBFileKind kind() const { return kind_; }
  LBFileIdentity identity() const;
  // The size when opened (0 for standard input).
  std::uint64_t size() const;

  // Reads up to `size` bytes at `offset` (standard input: the next bytes, whatever the offset).
  // The count read, 0 at the end, -1 on an error (errno says which). Interrupted reads are retried.
  long read(void* buffer, std::size_t size, std::uint64_t offset) const;
  // Reads the whole file, when it holds at most `limit` bytes; false (with `failure`) otherwise.
  bool readWhole(std::size_t limit, std::string& bytes, std::string& failure) const;

  struct Handle;

 private:
  // Only the door makes open files.
  friend class LBFolder;
  friend class LBOutputFolder;
  friend struct LBDoor;
  explicit LBInputFile(std::shared_ptr<const Handle> handle);
  static LBInputFile refused(LBOpenRefusal refusal, std::string failure, LBFileKind kind = LBFileKind::Other);

  std::shared_ptr<const Handle> handle_;
  std::string failure_;
  LBOpenRefusal refusal_ = LBOpenRefusal::None;
  LBFileKind kind_ = LBFileKind::Other;
};

// A folder opened by descriptor, that files are read beneath: a root of what may be read. Every name
// beneath it is looked up from its descriptor, one component at a time, so a link or a rename made
// while a run goes on cannot lead a read elsewhere: a link is followed only while it stays inside
// (a relative link, or an absolute one that names a place inside), and ".." never climbs above the
// folder. The kernel does the lookup where it can (openat2 with RESOLVE_BENEATH); otherwise each
// component is opened with O_NOFOLLOW and each link read and followed by hand under the same rule.
// A hard link to a file outside cannot be told from the file itself and is read. Copies share the
// descriptor.
class ARVEL_API LBFolder {
 public:
  // No folder: opens nothing.
  LBFolder();

  // The folder a host or the user names; links in `path` are followed, since the path is theirs.
  static LBFolder open(const char* path);

  bool isOpen() const { return handle_ != nullptr; }
  const std::string& failure() const { return failure_; }
  // The path as it was given.
  const std::string& path() const;
  LBFileIdentity identity() const;

  // The one rule for "inside this folder": the part of `path` below the folder, or nothing when
  // `path` does not start with the folder (as given, or as resolved). A relative path is taken from
  // the current folder. ".." is left in place: opening the part refuses what climbs out.
  std::optional<std::string> relativePathOf(std::string_view path) const;

  // Opens a file beneath the folder (see above): a regular file, or a refusal.
  LBInputFile openFile(std::string_view relative) const;

  // What a name beneath the folder is, as openFile would find it, without opening a file: a link
  // that stays inside is followed (`kind` of its target), one that leads out is LeadsOut.
  LBOpenRefusal probe(std::string_view relative, LBFileKind& kind, std::string& failure) const;

  // The same beneath several folders: `path` (absolute, or from the current folder) is looked up
  // beneath the first of `folders` it lies in, and a link is followed while it stays inside any of
  // them (a library's link into another folder that may be read is followed there). Outside when
  // the path lies in none of them.
  static LBInputFile openIn(const std::vector<LBFolder>& folders, std::string_view path);
  static LBOpenRefusal probeIn(const std::vector<LBFolder>& folders, std::string_view path, LBFileKind& kind,
                               std::string& failure);

  struct Entry {
    std::string name;
    LBFileKind kind;          // the entry itself: a link is Link
    LBFileIdentity identity;  // for folders
  };
  // The entries of a folder beneath this one (every component a folder, no link followed; "" is
  // this folder), sorted by the bytes of their names, "." and ".." left out. False with `failure`
  // when it cannot be read.
  bool list(std::string_view relative, std::vector<Entry>& entries, std::string& failure) const;

  struct Handle;

 private:
  friend struct LBDoor;
  std::shared_ptr<const Handle> handle_;
  std::string failure_;
};
