#include "driver/failure_words.h"

#include "config/settings_layout.h"

namespace zandrell {
namespace {

// What the step needs of its file or directory, for the advice on a refusal.
enum class Need { read, write };

struct Step {
  Place place;
  const char* text;      // "Could not ...", followed by the subject
  Need need;
  int setting_line;      // the configuration line naming its directory; 0 for none
};

// The steps, by place (failure.h).
constexpr Step steps[] = {
    {Place::open_file_limit, "Could not start", Need::read, 0},
    {Place::open_log, "Could not open the log", Need::write, 0},
    {Place::write_log, "Could not write to the log", Need::write, 0},
    {Place::wait_for_other_run, "Could not take the run lock", Need::write, 0},
    {Place::find_configuration, "Could not look for ZANDRELL.CFG in this directory", Need::read, 0},
    {Place::open_configuration, "Could not open the configuration", Need::read, 0},
    {Place::read_configuration, "Could not read the configuration", Need::read, 0},
    {Place::configuration_number, "Could not read an address in the configuration", Need::read, 0},
    {Place::list_netmail, "Could not list the netmail directory", Need::read, config_line::netmail_dir},
    {Place::read_message, "Could not read the stored message", Need::read, config_line::netmail_dir},
    {Place::mark_message_sent, "Could not mark the stored message sent", Need::write, config_line::netmail_dir},
    {Place::open_queue_file, "Could not open the queue file", Need::write, config_line::queue_dir},
    {Place::write_queue_file, "Could not write the queue file", Need::write, config_line::queue_dir},
    {Place::flush_queue_file, "Could not flush to disk the queue file", Need::write, config_line::queue_dir},
    {Place::flush_queue_directory, "Could not flush to disk the queue directory", Need::write, config_line::queue_dir},
    {Place::take_back_queue_file, "Could not take this run's lines back out of the queue file", Need::write,
     config_line::queue_dir},
    {Place::write_commit_record, "Could not write the commit record", Need::write, 0},
    {Place::mark_commit_record, "Could not mark the commit record", Need::write, 0},
    {Place::read_commit_record, "Could not read the commit record", Need::read, 0},
    {Place::recover_queue_file, "Could not take an earlier run's lines back out of the queue file", Need::write,
     config_line::queue_dir},
    {Place::flush_netmail_directory, "Could not flush to disk the netmail directory", Need::write,
     config_line::netmail_dir},
    {Place::check_queue_file, "Could not check the queue file", Need::read, config_line::queue_dir},
    {Place::open_attached_file, "Could not open the TIC file", Need::read, config_line::attach_source_dir},
    {Place::read_attached_file, "Could not read the TIC file", Need::read, config_line::attach_source_dir},
    {Place::create_copy, "Could not create the TIC copy", Need::write, config_line::attach_target_dir},
    {Place::write_copy, "Could not write the TIC copy", Need::write, config_line::attach_target_dir},
    {Place::flush_copy, "Could not flush to disk the TIC copy", Need::write, config_line::attach_target_dir},
    {Place::replace_copy, "Could not give the TIC copy its name", Need::write, config_line::attach_target_dir},
    {Place::flush_copy_directory, "Could not flush to disk the directory of the TIC copy", Need::write,
     config_line::attach_target_dir},
    {Place::memory, "The run stopped", Need::write, 0},
    {Place::create_new_configuration, "Could not create the new configuration", Need::write, 0},
    {Place::write_new_configuration, "Could not write the new configuration", Need::write, 0},
    {Place::flush_new_configuration, "Could not flush to disk the new configuration", Need::write, 0},
    {Place::replace_configuration, "Could not put the new configuration in place of", Need::write, 0},
    {Place::flush_configuration_directory, "Could not flush to disk the directory of the configuration", Need::write, 0},
};

Step step_of(Place place) {
  for (const Step& step : steps)
    if (step.place == place) return step;
  return {place, "Failed", Need::write, 0};
}

std::string configuration_line_text(int line) {
  return "line " + std::to_string(line) + " (" + configuration_line_name(line) + ") of ZANDRELL.CFG";
}

// What to do, by failure number, as the step tells it.
std::string advice(int number, const Step& step) {
  // The lock refused, not held by another run: the file system's doing
  // (the numbers a file system without locks answers with). Any other
  // failure at that step has its number's own advice.
  if (step.place == Place::wait_for_other_run &&
      (number == failure::internal || number == failure::bad_file_name))
    return "See whether the file system of the directory can lock files";
  switch (number) {
    case failure::access_refused:
      return std::string("Give the user that runs zandrell ") + (step.need == Need::read ? "read" : "write") +
             " access to it";
    case failure::path_not_found:
      if (step.setting_line != 0)
        return "Create the directory, or correct " + configuration_line_text(step.setting_line) + " with zrsetup";
      return "Create the missing directory";
    case failure::bad_file_name:
      if (step.setting_line != 0) return "Correct " + configuration_line_text(step.setting_line) + " with zrsetup";
      return "Give it a name the system can take";
    case failure::file_not_found: return "See that the file is there";
    case failure::input_past_end: return "Write it again with zrsetup (zrsetup --check tells what is wrong)";
    case failure::overflow: return "Correct that line with zrsetup";
    case failure::disk_full: return "Free space on the disk";
    case failure::write_protected: return "Make the disk writable";
    case failure::device_io: return "Check the disk and its connection";
    case failure::device_unavailable: return "Connect the drive or share, or put its disk in";
    case failure::too_many_files: return "Let the user that runs zandrell open more files (ulimit -n)";
    case failure::file_exists: return "Remove what stands at that name";
    case failure::not_regular_file: return "Put an ordinary file, or nothing, at that name";
    case failure::not_own_file:
      return "Look at it, and remove it if the user that runs zandrell did not write it";
    case failure::other_run_went_on: return "See whether that run hangs; this run took nothing";
    case failure::commit_record: return "See zandrell(1) on ZANDRELL.TXN before the next run";
    case failure::out_of_memory: return "Free memory for zandrell";
    default: return "See what the system's reason says";
  }
}

}  // namespace

std::string failure_words(const Failure& failure) {
  const Step step = step_of(failure.place());
  std::string words = step.text;
  if (!failure.subject().empty()) words += " " + failure.subject();
  std::string reason = failure.reason().empty() ? std::string(reason_of_number(failure.number())) : failure.reason();
  if (!reason.empty()) words += ": " + reason;
  return words + ". " + failure_advice(failure) + ".";
}

std::string failure_advice(const Failure& failure) { return advice(failure.number(), step_of(failure.place())); }

std::string listed_files_words(const ListedFiles& listed) {
  if (!listed.listing || listed.listed == 0 || listed.queued >= listed.listed) return "";
  if (listed.settled_by_next_run)
    return " The files listed above stand in their queue files, but their commit could not be marked; the next run "
           "finishes it, or takes them back and queues their messages again.";
  if (listed.queued == 0) return " None of the files listed above was queued; the next run takes their messages again.";
  return " Only the first " + std::to_string(listed.queued) + " of the " + std::to_string(listed.listed) +
         " files listed above were queued; the next run takes the messages of the others again.";
}

}  // namespace zandrell
