/*
 * Moves a file by renaming it, and falls back to a copy when the rename fails. The copy is built
 * under a temporary name in the target's directory, checked, and renamed into place; the source is
 * deleted only after that, so a failure leaves at least one whole file. give_own_copy uses the
 * same path with source and target being one file. move_file turns the outcome into a log line and
 * 0 or -1.
 */
#include "tavrod/lists/file_moves.h"

#include <cerrno>
#include <memory>
#include <vector>

#include "tavrod/console/log.h"
#include "tavrod/dos/file.h"
#include "tavrod/dos/file_owner.h"
#include "tavrod/dos/file_ops.h"
#include "tavrod/dos/path_text.h"
#include "tavrod/files/own_file.h"
#include "tavrod/files/run_record.h"
#include "tavrod/lists/shared_open.h"

namespace {

const size_t k_copy_block = 64 * 1024;

/// Copies what is left of `from` into `to`; the byte count, or -1.
long long copy_stream(dos::File* from, dos::File* to) {
  std::vector<char> block(k_copy_block);
  long long count = 0;
  size_t n;
  while ((n = from->read(block.data(), block.size())) > 0) {
    if (!to->write(block.data(), n)) {
      return -1;
    }
    count += static_cast<long long>(n);
  }
  // A read of 0 bytes means the end or an error, and only error() tells them apart.
  return from->error() ? -1 : count;
}

/// Copies `from` to a temporary file beside `to` and renames that into
/// place. 0, or -1 with `to` untouched.
int copy_into_place(const std::string& to, const std::string& from, SourceLock lock,
                    Replace replace) {
  // The date is read before anything is created, so a missing source ends the copy here.
  dos::FileTime stamp;
  if (dos::get_file_time(from, &stamp) != 0) {
    return -1;
  }
  int share = lock == SourceLock::held ? dos::k_share_deny_none : dos::k_share_deny_write;
  std::unique_ptr<dos::File> source = open_shared(from, "rb", share);
  if (!source) {
    return -1;
  }
  // The temporary file shares the target's directory because a rename cannot cross file systems.
  dos::PathParts parts = dos::split_path(to);
  std::string temp = parts.drive + parts.dir + k_copy_temp;
  std::unique_ptr<dos::File> copy = own_file_create(temp, "wb", dos::k_share_deny_all);
  if (!copy) {
    return -1;
  }
  long long count = copy_stream(source.get(), copy.get());
  dos::adopt_mode_and_owner(copy.get(), from);
  // The copy keeps its lock until it stands under its new name.
  bool ok = count >= 0 && count == source->size() && copy->flush() && copy->size() == count &&
            dos::set_file_time(temp, stamp) == 0 && copy->sync() &&
            (replace == Replace::allowed ? dos::rename_file(temp, to)
                                         : dos::rename_no_replace(temp, to)) == 0;
  // The chain stops at its first failure. The flush comes before the size check so that buffered
  // bytes count, and the sync before the rename so that the final name never stands for data still
  // unwritten.
  if (!ok) {
    own_file_remove(&copy, temp);
    return -1;
  }
  // The rename used up the temporary name; left in the record, it would look like an open step to
  // the next run.
  run_record_gone(temp);
  return 0;
}

}  // namespace

long long copy_file(const std::string& to, const std::string& from) {
  std::unique_ptr<dos::File> source = open_shared(from, "rb", dos::k_share_deny_write);
  if (!source) {
    return -1;
  }
  std::unique_ptr<dos::File> copy = open_shared(to, "wb", dos::k_share_deny_all);
  if (!copy) {
    return -1;
  }
  long long count = copy_stream(source.get(), copy.get());
  // Buffered bytes may be written only on closing, so a full disk can first show here.
  if (!copy->close()) {
    return -1;
  }
  return count;
}

int give_own_copy(const std::string& path) {
  // The target exists by definition, so replacing has to be allowed.
  return copy_into_place(path, path, SourceLock::take, Replace::allowed);
}

MoveResult try_move_file(const std::string& to, const std::string& from, SourceLock lock,
                         Replace replace, const MappedPaths* mapped) {
  // A rename where it can be done; across file systems it fails (EXDEV)
  // and the file is copied into place instead.
  int err = replace == Replace::allowed ? dos::rename_file(from, to)
            : mapped != nullptr         ? dos::rename_hosts_no_replace(mapped->from, mapped->to)
                                        : dos::rename_no_replace(from, to);
  if (err == 0) {
    return MoveResult::Done;
  }
  // With Replace::never, EEXIST ends the move without a copy. Any other error, such as EXDEV,
  // leads to the copy, whose own rename again refuses an existing target.
  if ((replace == Replace::never && err == EEXIST) || copy_into_place(to, from, lock, replace) != 0) {
    return MoveResult::NotMoved;
  }
  return dos::remove_file(from) == 0 ? MoveResult::Done : MoveResult::SourceLeft;
}

int move_file(const std::string& to, const std::string& from, SourceLock lock) {
  switch (try_move_file(to, from, lock)) {
    case MoveResult::Done:
      return 0;
    case MoveResult::NotMoved:
      log_printf(0, "! _move(): copy/delete routine failed on fcopy()\n");
      return -1;
    // This gives -1 although `to` is already in place: both files exist now.
    case MoveResult::SourceLeft:
      log_printf(0, "! _move(): copy/delete routine failed on unlink()\n");
      return -1;
  }
  return -1;
}
