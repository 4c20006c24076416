#include <algorithm>
#include <utility>

#include "ti89/file_reader.h"
#include "ti89/link/common.h"
#include "ti89/link/dbus.h"
#include "ti89/link/dusb.h"
#include "ti89/link/link.h"
#include "ti89/names.h"

namespace wexal::ti89::link {
namespace {

// The titanium port: the raw packet size asked for, then the mode set.
void set_mode(Sending& sending, std::uint32_t size) {
  const std::string ping("\x00\x03\x00\x01\x00\x00\x00\x00\x07\xD0", 10);
  sending.script.push_back({Kind::size_request, 0, long_be(size)});
  sending.script.push_back({Kind::send_virtual, virtual_type::ping, ping});
  sending.script.push_back({Kind::expect_virtual, virtual_type::mode_ack, {}});
}

// The variables, once the listing is whole (the mode is set already).
void add_titanium_script(Sending& sending) {
  for (std::size_t i = 0; i < sending.variables.size(); ++i) {
    const Outgoing& variable = sending.variables[i];
    const bool even = variable.data.size() % 2 == 0;
    if (even) {
      set_mode(sending, raw::session_size);
    }
    sending.script.push_back(
        {Kind::send_virtual, virtual_type::request_to_send, request_to_send(variable), i});
    sending.script.push_back({Kind::expect_virtual, virtual_type::data_ack, {}, i});
    if (!even) {
      sending.script.push_back(
          {Kind::size_request, 0, long_be(contents_size_request(variable.data.size())), i});
    }
    sending.script.push_back({Kind::send_virtual, virtual_type::contents, variable.data, i, true});
    sending.script.push_back({Kind::expect_virtual, virtual_type::data_ack, {}, i});
    sending.script.push_back({Kind::send_virtual, virtual_type::end, {}, i});
    if (i + 1 < sending.variables.size()) {
      sending.script.push_back({Kind::pause, 0, {}, i});
    }
  }
}

// The variables, once the listing is whole (after the ready check).
void add_cable_script(Sending& sending) {
  const Model model = sending.model;
  for (std::size_t i = 0; i < sending.variables.size(); ++i) {
    const Outgoing& variable = sending.variables[i];
    // size, type, name length, "folder\name"; a TI-92 takes it as a VAR,
    // with no zero after the name.
    const std::string name = full_name(variable);
    std::string header = long_le(size_of(variable.data)) + static_cast<char>(variable.type) +
                         static_cast<char>(name.size()) + name;
    if (model != Model::ti92) {
      header += '\0';
    }
    sending.script.push_back(
        {Kind::send_packet, 0,
         cable_packet(model, model == Model::ti92 ? command::var : command::rts, header), i});
    sending.script.push_back({Kind::expect_cts, 0, {}, i});
    sending.script.push_back({Kind::send_ack, 0, cable_packet(model, command::ack), i});
    sending.script.push_back(
        {Kind::send_packet, 0,
         cable_packet(model, command::xdp, std::string(4, '\0') + variable.data), i, true});
    sending.script.push_back({Kind::send_packet, 0, cable_packet(model, command::eot), i});
  }
}

// The ready check and the listing, which come first: a receiving asks for
// what is listed (libticalcs2 takes its size from there), a sending looks
// there for variables of the same names.
void add_listing_script(Sending& sending) {
  if (sending.device == Device::titanium_port) {
    set_mode(sending, raw::session_size);
    sending.script.push_back({Kind::send_virtual, virtual_type::dir_request, dir_request()});
    sending.script.push_back({Kind::expect_listing, 0, {}});
  } else {
    const Model model = sending.model;
    sending.script.push_back({Kind::expect_ready, 0, cable_packet(model, command::rdy)});
    // A TI-92 lists all at once, entry by entry; the others their folders,
    // then each folder's variables.
    const std::vector<Sending::Action> listing =
        model == Model::ti92
            ? cable_exchange(model, cable_request(0, 0x19, ""), holds::entry, 0)
            : cable_exchange(model, cable_request(0x1F000000U, 0x1A, ""), holds::folders, 0);
    sending.script.insert(sending.script.end(), listing.begin(), listing.end());
  }
  sending.script.push_back({Kind::listed, 0, {}});
}

std::size_t size_listed(const Sending& sending, const Outgoing& variable) {
  const auto entry =
      std::find_if(sending.listing.begin(), sending.listing.end(), [&](const Listed& one) {
        return one.folder == variable.folder && one.name == variable.name;
      });
  return entry == sending.listing.end() ? 0 : std::size_t{entry->size};
}

// Through the cable, the folders came first, then each one's variables:
// each folder is followed by its own, as on the titanium port.
void group_listing(Sending& sending) {
  std::vector<Listed> grouped;
  for (const Listed& folder : sending.listing) {
    if (folder.type != folder_type) {
      continue;
    }
    grouped.push_back(folder);
    for (const Listed& entry : sending.listing) {
      if (entry.type != folder_type && entry.folder == folder.folder) {
        grouped.push_back(entry);
      }
    }
  }
  sending.listing = std::move(grouped);
}

// The listing is whole: every text listed joins the variables asked for,
// when all are, and each is asked for.
void ask_for_variables(Sending& sending) {
  if (sending.all_texts) {
    for (const Listed& entry : sending.listing) {
      if (entry.type == text_type) {
        sending.variables.push_back({entry.folder, entry.name, entry.type, {}});
      }
    }
  }
  // Through the cable, a variable's data comes in one packet, whose length
  // holds no more than the cable's limit: a bigger one is not asked for.
  if (sending.device == Device::cable) {
    std::erase_if(sending.variables, [&](const Outgoing& variable) {
      const bool big = size_listed(sending, variable) > cable_largest_data;
      if (big) {
        sending.too_big.push_back(full_name(variable));
      }
      return big;
    });
  }
  // The progress: the bytes received of those the listing gives.
  for (const Outgoing& variable : sending.variables) {
    sending.starts.push_back(sending.starts.back() + size_listed(sending, variable));
  }
  std::vector<Sending::Action> asks;
  for (std::size_t i = 0; i < sending.variables.size(); ++i) {
    const Outgoing& variable = sending.variables[i];
    if (sending.device == Device::titanium_port) {
      asks.push_back({Kind::send_virtual, virtual_type::var_request, var_request(variable), i});
      asks.push_back({Kind::expect_virtual, virtual_type::var_header, {}, i});
      asks.push_back({Kind::expect_virtual, virtual_type::contents, {}, i, true});
      continue;
    }
    const std::vector<Sending::Action> exchange = cable_exchange(
        sending.model, cable_request(0, variable.type, full_name(variable)), holds::variable, i);
    asks.insert(asks.end(), exchange.begin(), exchange.end());
    asks.push_back({Kind::pause, static_cast<std::uint16_t>(after_receiving_ms), {}, i});
  }
  sending.script.insert(sending.script.begin() + static_cast<std::ptrdiff_t>(sending.at) + 1,
                        asks.begin(), asks.end());
}

void count_data(Sending& sending) {
  sending.starts = {0};
  for (const Outgoing& variable : sending.variables) {
    sending.starts.push_back(sending.starts.back() + variable.data.size());
  }
}

// What the calculator holds of the same folder and name as `variable`,
// if anything.
const Listed* listed_as(const Sending& sending, const Outgoing& variable) {
  const std::string_view folder = variable.folder.empty() ? current_folder : variable.folder;
  const auto found =
      std::find_if(sending.listing.begin(), sending.listing.end(), [&](const Listed& entry) {
        return entry.type != folder_type && same_name(entry.folder, folder) &&
               same_name(entry.name, variable.name);
      });
  return found == sending.listing.end() ? nullptr : &*found;
}

// A clash as the page names it: as sent, then as listed where that
// differs (by a letter's case, or the current folder), and whether what is
// there is a text.
std::string clash_name(const Clash& clash) {
  const std::string listed = clash.listed.folder + "\\" + clash.listed.name;
  std::string notes = listed == clash.name ? "" : "as " + listed;
  if (clash.listed.type != text_type) {
    notes += (notes.empty() ? "" : ", ") + std::string("not a text");
  }
  return notes.empty() ? clash.name : clash.name + " (" + notes + ")";
}

std::string clash_question(const Sending& sending) {
  std::string question = "Nothing was sent.";
  for (const Clash& clash : sending.clashes) {
    const std::string name = clash_name(clash);
    question += ' ';
    question += clash.listed.locked || clash.listed.archived
                    ? cannot_replace(name, clash.listed.archived)
                    : name + " is already on the calculator";
    question += '.';
  }
  return question;
}

std::string not_replaced(const Sending& sending) {
  std::string names;
  for (const Clash& clash : sending.clashes) {
    names += (names.empty() ? "" : "; ") + cannot_replace(clash_name(clash), clash.listed.archived);
  }
  return names;
}

// After "Sent ...": those the calculator refuses to replace, if any.
std::string not_sent(const Sending& sending) {
  return sending.clashes.empty() ? "" : ". Not sent: " + not_replaced(sending);
}

// The listing is whole: a variable of the same folder and name as one to
// send is a clash. Then nothing is sent, unless all are to be replaced:
// then all but the locked or archived ones, which the calculator refuses.
void send_after_listing(Sending& sending) {
  for (const Outgoing& variable : sending.variables) {
    if (const Listed* listed = listed_as(sending, variable); listed != nullptr) {
      sending.clashes.push_back({full_name(variable), *listed});
    }
  }
  if (!sending.clashes.empty() && !sending.replace) {
    sending.state = State::asking;
    sending.problem = clash_question(sending);
    return;
  }
  std::erase_if(sending.clashes,
                [](const Clash& clash) { return !clash.listed.locked && !clash.listed.archived; });
  std::erase_if(sending.variables, [&](const Outgoing& variable) {
    return std::any_of(sending.clashes.begin(), sending.clashes.end(),
                       [&](const Clash& clash) { return clash.name == full_name(variable); });
  });
  if (sending.variables.empty()) {
    sending.state = State::failed;
    sending.problem = "Nothing was sent: " + not_replaced(sending) + ".";
    return;
  }
  count_data(sending);
  if (sending.device == Device::titanium_port) {
    add_titanium_script(sending);
  } else {
    add_cable_script(sending);
  }
}

// Through the cable, who answered: its machine ID, and when a TI-92 Plus
// and a Voyage 200 share it, why the one taken is.
std::string who_answered(const Sending& sending, const std::string& calculator) {
  if (sending.device != Device::cable) {
    return calculator;
  }
  return calculator + " (machine ID " + hex_word(calculator_id(sending.model), 2) +
         (sending.layout.empty()
              ? ""
              : ", which a TI-92 Plus and a Voyage 200 share: " + sending.layout) +
         ")";
}

}  // namespace

Step run(Sending& sending, Step step) {
  while (sending.state == State::running && sending.at < sending.script.size()) {
    const Sending::Action& action = current(sending);
    switch (action.kind) {
      case Kind::size_request:
        step.out.push_back(raw_packet(raw::size_request, action.bytes));
        break;
      case Kind::send_virtual:
        sending.outgoing = long_be(size_of(action.bytes)) + word_be(action.type) + action.bytes;
        sending.offset = 0;
        send_next_part(sending, step);
        break;
      case Kind::expect_virtual:
      case Kind::expect_listing:
        sending.virtual_packet.clear();
        break;
      case Kind::expect_header:
      case Kind::expect_data:
      case Kind::expect_end:
        break;
      case Kind::listed:
        group_listing(sending);
        sending.listed = true;
        if (sending.receiving) {
          ask_for_variables(sending);
        } else {
          send_after_listing(sending);
        }
        ++sending.at;
        continue;
      case Kind::expect_ready:
      case Kind::send_packet:
        sending.retries = 0;
        step.out.push_back(action.bytes);
        break;
      case Kind::expect_cts:
        break;
      case Kind::send_ack:
        step.out.push_back(action.bytes);
        ++sending.at;
        continue;
      case Kind::pause:
        if (action.type != 0) {
          // Receiving through the cable, after each variable: the pause
          // comes before what the step sends, as the calculator waits for
          // nothing meanwhile.
          step.pause_ms = action.type;
          ++sending.at;
          continue;
        }
        // Reached once the end of transmission is acknowledged, with
        // nothing to send before the pause.
        step.pause_ms = between_variables_ms;
        ++sending.at;
        continue;
    }
    step.wait_ms = answer_wait_ms;
    break;
  }
  if (sending.state == State::running && sending.at == sending.script.size()) {
    sending.state = State::sent;
  }
  if (sending.state == State::asking || sending.state == State::failed) {
    step.problem = sending.problem;
  }
  return progressed(sending, std::move(step));
}

Sending start_sending(Device device, Model model, std::vector<Outgoing> variables, bool replace) {
  Sending sending;
  sending.device = device;
  sending.model = model;
  sending.variables = std::move(variables);
  sending.replace = replace;
  count_data(sending);
  add_listing_script(sending);
  return sending;
}

Sending start_receiving(Device device, Model model, std::vector<Outgoing> wanted, bool all_texts) {
  Sending sending;
  sending.device = device;
  // On its own port the calculator is a Titanium, whichever was chosen.
  sending.model = device == Device::titanium_port ? Model::ti89 : model;
  sending.variables = std::move(wanted);
  sending.receiving = true;
  sending.all_texts = all_texts;
  add_listing_script(sending);
  return sending;
}

Step first_step(Sending& sending) {
  if (sending.device == Device::titanium_port && sending.model != Model::ti89) {
    return fail(sending, other_model("TI-89 Titanium", sending.model));
  }
  if (sending.device == Device::cable) {
    std::vector<std::string> big;
    for (const Outgoing& variable : sending.variables) {
      if (variable.data.size() > cable_largest_data) {
        big.push_back(full_name(variable));
      }
    }
    if (!big.empty()) {
      std::string names;
      for (const std::string& name : big) {
        names += (names.empty() ? "" : ", ") + name;
      }
      return fail(sending, "Nothing was sent: " + names + (big.size() == 1 ? " is" : " are") +
                               " too big for the link cable, which takes at most 65,531 bytes of "
                               "a variable. Split it, or send it through the TI-89 Titanium's "
                               "own USB port.");
    }
  }
  return run(sending);
}

Step received(Sending& sending, std::string_view bytes) {
  // A sending that ended, or never started here (the page's core was
  // started afresh meanwhile), takes nothing more.
  if (sending.state != State::running || sending.script.empty()) {
    const std::string stopped = sending.receiving ? "Receiving stopped before the end: try again."
                                                  : "Sending stopped before the end: send again.";
    return fail(sending, sending.problem.empty() ? stopped : sending.problem);
  }
  sending.received += bytes;
  return sending.device == Device::titanium_port ? titanium_received(sending)
                                                 : cable_received(sending);
}

Step timed_out(Sending& sending) {
  return fail(sending,
              "The calculator did not answer. Check that it is on and shows its home screen "
              "(not a program, a menu or a dialog), and that the cable is in firmly at both "
              "ends; then send again.");
}

Step disconnected(Sending& sending) {
  return fail(sending,
              "The calculator was unplugged while sending: plug it in again and send again.");
}

Step transfer_failed(Sending& sending) {
  return fail(sending,
              "The transfer failed. Send again; if it fails again, unplug the calculator, plug "
              "it in again, and send again.");
}

Step cancelled(Sending& sending) {
  return fail(sending, sending.receiving ? "Receiving was cancelled." : "Sending was cancelled.");
}

std::string sent_message(const Sending& sending) {
  std::string names;
  for (std::size_t i = 0; i < sending.variables.size(); ++i) {
    names += i == 0 ? "" : i + 1 == sending.variables.size() ? " and " : ", ";
    names += full_name(sending.variables[i]);
  }
  const std::string calculator = sending.device == Device::titanium_port
                                     ? std::string("TI-89 Titanium")
                                     : std::string(model_info(sending.model).name);
  if (sending.receiving) {
    const std::string who = who_answered(sending, calculator);
    std::string big;
    for (const std::string& name : sending.too_big) {
      big += (big.empty() ? "" : ", ") + name;
    }
    if (!big.empty()) {
      big = ". Not got: " + big + (sending.too_big.size() == 1 ? " is" : " are") +
            " too big for the link cable, which takes at most 65,531 bytes of a variable: get " +
            (sending.too_big.size() == 1 ? "it" : "them") +
            " through the TI-89 Titanium's own USB port";
    }
    return (names.empty() ? "Read what is on the " + who : "Got " + names + " from the " + who) +
           big;
  }
  return "Sent " + names + " to the " + calculator + not_sent(sending);
}

std::vector<Outgoing> variables_of_file(std::string_view file, std::string_view file_name) {
  std::vector<Outgoing> variables;
  const std::optional<CalculatorFile> read = read_calculator_file(file, file_name);
  if (!read || !read->problem.empty()) {
    return variables;
  }
  for (const ReadVariable& one : read->variables) {
    variables.push_back({std::string(name_in(one.variable.folder)),
                         std::string(name_in(one.variable.name)), one.variable.type,
                         std::string(one.variable.data)});
  }
  return variables;
}

}  // namespace wexal::ti89::link
