/*
 * Runs one sending or receiving against the fake calculator and puts what happened into strings
 * that can be compared with a run of libticalcs2. The drive loop plays host: it carries out each
 * step's pause and transfers, then gives the sender an answer, a timeout or a disconnection until
 * the state is no longer running. The clock is the fake's own now_ms, so nothing really waits. The
 * reference runs go through the shell and come back as a record file of tagged lines. Both sides
 * write transfers as hex after "OUT ", which makes their events comparable.
 */
#include "exchange.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#include "ti89/text_variable_file.h"

namespace wexal::ti89::link {

namespace {

// The time is read from the fake as the call is made, so a caller that moves the clock must choose
// whether to log before or after.
void note(Exchange& run, const test::FakeCalculator& fake, const std::string& what) {
  run.log.push_back(std::to_string(fake.now_ms) + " ms " + what);
}

// libticalcs2 run against the fake standing in for libusb, by the shell.
Reference run_reference(Device device, std::string_view calculator, std::string_view holds,
                        const std::string& program, const std::filesystem::path& folder) {
  const std::filesystem::path record = folder / "record";
  const std::filesystem::path said = folder / "said";
  const std::filesystem::path errors = folder / "errors";
  const bool titanium = device == Device::titanium_port;
  // The paths are in single quotes, so they may hold spaces but not a single quote. The calculator
  // and what it holds are unquoted and must each be one plain word or empty.
  const std::string command = std::string("WEXAL_FAKE_DEVICE=") + (titanium ? "e004" : "e001") +
                              " WEXAL_FAKE_CALCULATOR=" + std::string(calculator) +
                              " WEXAL_FAKE_HOLDS=" + std::string(holds) + " WEXAL_FAKE_RECORD='" +
                              record.string() + "' " + WEXAL_WITH_FAKE_USB + " " +
                              WEXAL_FAKE_LIBUSB_DIR + " " + program + " >'" + said.string() +
                              "' 2>'" + errors.string() + "'";
  // NOLINTNEXTLINE(cert-env33-c): the reference is a program, run as the shell runs it
  const int status = std::system(command.c_str());
  Reference reference;
  constexpr int skip_status = 77;
  // The exit status means something only when the program exited by itself, so that is tested
  // first; a run ended by a signal is not a skip.
  reference.skipped = WIFEXITED(status) && WEXITSTATUS(status) == skip_status;
  std::stringstream errors_in;
  errors_in << std::ifstream(errors).rdbuf();
  const std::string all_errors = errors_in.str();
  constexpr std::size_t shown = 2000;
  // Keeps the tail: of 5000 bytes it starts at 3000, and of 500 at 0, since the min stops the
  // subtraction from wrapping.
  reference.errors = all_errors.substr(all_errors.size() - std::min(all_errors.size(), shown));
  std::ifstream said_in(said);
  for (std::string line; std::getline(said_in, line);) {
    reference.said += line + "\n";
  }
  std::ifstream in(record);
  for (std::string text; std::getline(in, text);) {
    if (text.starts_with("OUT ")) {
      // Copies the hex before the next line moves the text away; the other order would read a
      // moved-from string.
      reference.out.push_back(text.substr(4));
      reference.events.push_back(std::move(text));
    } else if (text.starts_with("PAUSE ")) {
      reference.events.push_back(std::move(text));
    } else if (text.starts_with("STORED ")) {
      reference.stored.push_back(text.substr(7));
    } else if (text.starts_with("PROBLEM ")) {
      reference.problem = text.substr(8);
    }
  }
  return reference;
}

}  // namespace

Exchange drive(test::FakeCalculator& fake, Device device, Model model,
               std::vector<Outgoing> variables) {
  return drive(fake, start_sending(device, model, std::move(variables)));
}

// The sending is taken by value because each answer, timeout or disconnection advances it in
// place; its listing, variables and model are read from it at the end.
Exchange drive(test::FakeCalculator& fake, Sending sending) {
  const Device device = sending.device;
  Exchange run;
  Step step = first_step(sending);
  for (;;) {
    if (step.pause_ms != 0) {
      run.events.push_back("PAUSE " + std::to_string(step.pause_ms));
      // Logged before the clock moves, so a pause carries the time it began, and the transfers
      // after it the time it ended.
      note(run, fake, run.events.back());
      fake.now_ms += step.pause_ms;
    }
    for (const std::string& transfer : step.out) {
      // Transfers go one by one, not joined, because the fake gives an empty one a meaning of its
      // own: the zero-length packet.
      test::host_sends(fake, transfer);
      run.events.push_back("OUT " + test::hex(transfer));
      note(run, fake, run.events.back());
    }
    // The step is moved from here on, so the rest of the turn reads it through run.steps.back().
    run.steps.push_back(std::move(step));
    if (run.steps.back().state != State::running) {
      run.last = run.steps.back();
      run.took_ms = fake.now_ms;
      run.listing = sending.listing;
      run.variables = sending.variables;
      run.model = sending.model;
      run.said = run.last.state == State::sent ? sent_message(sending) : "";
      return run;
    }
    // Checked after the transfers, since one of them can unplug the fake. An unplugged fake also
    // reports no next answer, so without this the sender would be told of a timeout instead.
    if (fake.unplugged) {
      step = disconnected(sending);
      continue;
    }
    const std::optional<std::uint64_t> ready = test::next_answer_at(fake);
    const std::uint64_t until = fake.now_ms + run.steps.back().wait_ms;
    // An answer ready exactly at the limit still counts: at 100 ms with a wait of 500, one ready
    // at 600 is read, while one ready at 601 times out with the clock at 600 and stays queued.
    if (!ready || *ready > until) {
      fake.now_ms = until;
      note(run, fake, "TIMED OUT");
      step = timed_out(sending);
      continue;
    }
    // The answer may have been ready for a while, as a stale one or the rest of one partly read
    // is; max keeps the clock from going back.
    fake.now_ms = std::max(fake.now_ms, *ready);
    const std::string answer = test::host_reads(fake, in_size(device));
    note(run, fake, "IN " + test::hex(answer));
    step = received(sending, answer);
  }
}

test::FakeCalculator fake_for(Device device, test::Calculator calculator,
                              test::Misbehaviour misbehaviour) {
  test::FakeCalculator fake;
  fake.protocol = device == Device::titanium_port ? test::Protocol::dusb : test::Protocol::dbus;
  fake.calculator = calculator;
  // Comes last because an out-of-step fake queues a stale answer at once, built from the protocol
  // and calculator set above.
  test::misbehave(fake, misbehaviour);
  return fake;
}

test::Calculator calculator_of(Model model) {
  return model == Model::ti89   ? test::Calculator::ti89
         : model == Model::ti92 ? test::Calculator::ti92
         : model == Model::v200 ? test::Calculator::v200
                                : test::Calculator::ti92p;
}

Reference ticalcs_sends(Device device, Model model, const std::vector<Outgoing>& variables,
                        const std::filesystem::path& folder, bool in_use) {
  const std::filesystem::path list = folder / "files";
  {
    std::ofstream files(list);
    for (std::size_t i = 0; i < variables.size(); ++i) {
      const Outgoing& one = variables[i];
      Variable variable;
      variable.folder = make_name_field(one.folder);
      variable.name = make_name_field(one.name);
      variable.data = one.data;
      // The index in front keeps two variables of the same name in different folders from sharing
      // a file.
      const std::filesystem::path file = folder / (std::to_string(i) + one.name + "." +
                                                   std::string(model_info(model).text_extension));
      std::ofstream(file, std::ios::binary) << variable_file(model, variable);
      files << file.string() << "\n";
    }
  }
  const bool titanium = device == Device::titanium_port;
  return run_reference(
      device,
      model == Model::ti89   ? "ti89"
      : model == Model::ti92 ? "ti92"
      : model == Model::v200 ? "v200"
                             : "ti92p",
      in_use ? "in_use" : "",
      std::string(WEXAL_TICALCS_SEND) + " " +
          (titanium ? "e004 ti89t" : "e001 " + std::string(model_info(model).value)) + " - <'" +
          list.string() + "'",
      folder);
}

Reference ticalcs_receives(Device device, std::string_view calculator,
                           const std::vector<std::string>& names,
                           const std::filesystem::path& folder) {
  const bool titanium = device == Device::titanium_port;
  std::string command = std::string(WEXAL_TICALCS_RECEIVE) + " " +
                        (titanium ? "e004 ti89t" : "e001 " + std::string(calculator));
  for (const std::string& name : names) {
    // Within single quotes the shell leaves the backslash between folder and name as it is.
    command += " '" + name + "'";
  }
  return run_reference(device, calculator, "in_use", command, folder);
}

namespace {

// For example, type 0x0B with data 00 01 in main\notes gives "main\notes 0B 00 01".
std::string stored_line(const test::StoredVariable& variable) {
  return variable.folder + "\\" + variable.name + " " +
         test::hex(std::string(1, static_cast<char>(variable.type))) + " " +
         test::hex(variable.data);
}

}  // namespace

std::vector<std::string> stored_of(const test::FakeCalculator& fake) {
  std::vector<std::string> stored;
  for (const test::StoredVariable& variable : fake.stored) {
    stored.push_back(stored_line(variable));
  }
  return stored;
}

// The fake keeps indices into its stored variables, and replaces one of the same name in place. A
// variable sent twice is therefore listed twice, both times with the data stored last.
std::vector<std::string> taken_of(const test::FakeCalculator& fake) {
  std::vector<std::string> taken;
  for (const std::size_t index : fake.taken) {
    taken.push_back(stored_line(fake.stored.at(index)));
  }
  return taken;
}

std::vector<std::string> out_of(const Exchange& run) {
  std::vector<std::string> out;
  for (const std::string& event : run.events) {
    if (event.starts_with("OUT ")) {
      out.push_back(event.substr(4));
    }
  }
  return out;
}

// Joining drops the transfer boundaries: "08 68" and "00 00" give the same stream as one transfer
// of "08 68 00 00".
std::string stream_of(const std::vector<std::string>& transfers) {
  std::string stream;
  for (const std::string& one : transfers) {
    stream += (stream.empty() ? "" : " ") + one;
  }
  return stream;
}

}  // namespace wexal::ti89::link
