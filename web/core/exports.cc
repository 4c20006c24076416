// The C interface that the page's worker calls, in WebAssembly. The worker
// asks for room, writes one request into it (see request.h), calls, and
// reads the report (JSON) and the file made from the pointers given back;
// everything stays valid until the next call.

#include <cstddef>
#include <string>
#include <vector>

#include "convert_page.h"
#include "group_page.h"
#include "report_json.h"
#include "request.h"
#include "split_note.h"
#include "ti89/group_file.h"
#include "ti89/link/link.h"
#include "ti89/text_variable_file.h"

namespace {

namespace web = wexal::web;
namespace ti89 = wexal::ti89;

std::string input;   // NOLINT(*-non-const-global-variables): the page's one request
std::string report;  // NOLINT(*-non-const-global-variables)
std::string file;    // NOLINT(*-non-const-global-variables)
// The one sending to a calculator under way.
ti89::link::Sending sending;  // NOLINT(*-non-const-global-variables)
// A receiving under way keeps a copy of everything in one group file.
bool backup = false;  // NOLINT(*-non-const-global-variables)
// The preview's lines as the page shows them, each as its JSON.
std::vector<std::string> shown_lines;  // NOLINT(*-non-const-global-variables)

ti89::Model model_of(std::string_view value) {
  for (const ti89::ModelInfo& info : ti89::models) {
    if (info.value == value) {
      return info.model;
    }
  }
  return ti89::Model::ti89;
}

// The file's bytes (a text file's deciding prefix, or a calculator file
// whole) or the typed text; `whole`: how long the file or text is in all.
// `preview`: the note is in the box, and the page gets the preview's lines
// that it does not show yet (all of them when `fresh`); a note not in the
// box gets none. `first`: the text is the note's first lines, for the
// preview's first screen while the whole converts: its lines are all sent
// and none kept, as the page shows them without taking them for the
// note's.
void convert(const web::Request& request) {
  web::PageInput page;
  page.source = request.flag("file") ? web::Source::file : web::Source::typed;
  page.encoding = web::encoding_of(request.text("encoding"));
  page.text = request.text("text");
  page.file_name = request.text("name");
  page.folder = request.text("folder");
  page.variable = request.text("variable");
  page.compatibility = request.text("forms");
  page.whole_size = request.number("whole");
  page.model = model_of(request.text("model"));
  page.text_index = request.number("index");
  page.by_page = {request.text("used"), request.number("looked_at"),
                  request.text("rest").empty() ? web::DecodedFile::no_end : request.number("rest")};
  const web::PageResult result = web::convert_page(page);
  std::vector<std::string> not_kept;
  std::vector<std::string>& shown = request.flag("first") ? not_kept : shown_lines;
  report = request.flag("preview")
               ? web::to_json(result,
                              web::changed_lines_json(result.preview, shown, request.flag("fresh")))
               : web::to_json(result, "null");
  file = result.file;
}

// The notes' single-variable files, each after its label, in one group.
void group(const web::Request& request) {
  const std::vector<std::string_view> labels = request.all("label");
  const std::vector<std::string_view> files = request.all("file");
  std::vector<web::GroupNote> notes;
  for (std::size_t i = 0; i < labels.size() && i < files.size(); ++i) {
    notes.push_back({labels[i], files[i]});
  }
  const web::GroupResult result =
      web::group_page(notes, model_of(request.text("model")), request.text("name"));
  report = web::to_json(result);
  file = result.file;
}

// What the device sent, or what stopped the wait.
ti89::link::Step link_step(const web::Request& request, std::string_view action) {
  namespace link = ti89::link;
  if (action == "received") {
    return link::received(sending, request.text("bytes"));
  }
  if (action == "timed_out") {
    return link::timed_out(sending);
  }
  if (action == "disconnected") {
    return link::disconnected(sending);
  }
  if (action == "failed") {
    return link::transfer_failed(sending);
  }
  return link::cancelled(sending);
}

// A step of sending to a calculator: its start, with each note's
// calculator file (the download) and its name, and whether variables of
// the same names on it are replaced; what the device sent; or
// what stopped the wait. The OUT transfers go out as the file.
void send(const web::Request& request) {
  namespace link = ti89::link;
  const std::string_view action = request.text("action");
  link::Step step;
  if (action == "start") {
    const std::vector<std::string_view> files = request.all("file");
    const std::vector<std::string_view> names = request.all("name");
    std::vector<link::Outgoing> variables;
    for (std::size_t i = 0; i < files.size() && i < names.size(); ++i) {
      for (link::Outgoing& variable : link::variables_of_file(files[i], names[i])) {
        variables.push_back(std::move(variable));
      }
    }
    sending = link::start_sending(
        request.text("device") == "cable" ? link::Device::cable : link::Device::titanium_port,
        model_of(request.text("model")), std::move(variables), request.text("replace") == "1");
    step = link::first_step(sending);
  } else {
    step = link_step(request, action);
  }
  report = web::to_json(step, sending);
  for (const std::string& transfer : step.out) {
    file += transfer;
  }
}

// Receiving: the listing, then the texts named ("folder\name"), or every
// text listed; the steps as for sending. Once all came, each text's
// single-variable file follows the OUT transfers, or (for a backup) one
// group file of them all.
void receive(const web::Request& request) {
  namespace link = ti89::link;
  const std::string_view action = request.text("action");
  link::Step step;
  if (action == "start") {
    std::vector<link::Outgoing> wanted;
    for (const std::string_view full : request.all("name")) {
      const std::size_t slash = full.find('\\');
      if (slash != std::string_view::npos) {
        wanted.push_back({std::string(full.substr(0, slash)),
                          std::string(full.substr(slash + 1)),
                          ti89::text_type,
                          {}});
      }
    }
    sending = link::start_receiving(
        request.text("device") == "cable" ? link::Device::cable : link::Device::titanium_port,
        model_of(request.text("model")), std::move(wanted), request.text("all") == "1");
    backup = request.text("backup") == "1";
    step = link::first_step(sending);
  } else {
    step = link_step(request, action);
  }
  std::vector<std::string> files;
  if (step.state == link::State::sent) {
    std::vector<ti89::Variable> got;
    for (const link::Outgoing& variable : sending.variables) {
      ti89::Variable one;
      one.folder = ti89::make_name_field(variable.folder);
      one.name = ti89::make_name_field(variable.name);
      one.type = variable.type;
      one.data = variable.data;
      got.push_back(one);
    }
    // A copy of everything: one group file; else a file each.
    if (backup) {
      files.push_back(ti89::group_file(sending.model, got));
    } else {
      for (const ti89::Variable& one : got) {
        files.push_back(ti89::variable_file(sending.model, one));
      }
    }
  }
  report = web::receiving_json(step, sending, files);
  for (const std::string& transfer : step.out) {
    file += transfer;
  }
  for (const std::string& one : files) {
    file += one;
  }
}

void answer(const web::Request& request) {
  const std::string_view op = request.text("op");
  file.clear();
  if (op == "facts") {
    report = web::facts_json();
  } else if (op == "found") {
    report = web::quoted(web::found_value(request.text("text")));
  } else if (op == "variable") {
    report = web::quoted(web::variable_for_file(request.text("name")));
  } else if (op == "decoded") {
    report = web::quoted(web::decoded_text(request.text("text"),
                                           web::encoding_of(request.text("encoding")),
                                           request.text("name"), request.number("index")));
  } else if (op == "open") {
    report = web::to_json(web::open_file(request.text("text"), request.text("name")));
  } else if (op == "convert") {
    convert(request);
  } else if (op == "group") {
    group(request);
  } else if (op == "send") {
    send(request);
  } else if (op == "receive") {
    receive(request);
  } else if (op == "split") {
    report = web::list(
        web::split_text(request.text("text"), web::compatibility_forms(request.text("forms"))));
  } else {
    report = "null";
  }
}

}  // namespace

extern "C" {

// Room for a request of `size` bytes.
__attribute__((export_name("wexal_input"))) char* wexal_input(std::size_t size) {
  input.assign(size, '\0');
  return input.data();
}

// Answers the request in the input: gives the report's size.
__attribute__((export_name("wexal_call"))) std::size_t wexal_call() {
  answer(web::Request(input));
  return report.size();
}

__attribute__((export_name("wexal_report"))) const char* wexal_report() { return report.data(); }
__attribute__((export_name("wexal_file"))) const char* wexal_file() { return file.data(); }
__attribute__((export_name("wexal_file_size"))) std::size_t wexal_file_size() {
  return file.size();
}

}  // extern "C"
