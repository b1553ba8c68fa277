#include "output/recent_page.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output/layout.h"
#include "output/recent_list.h"
#include "output/utf8.h"

namespace zemvar {
namespace {

// Text as HTML, in an element or an attribute's value: the characters that
// markup is made of escaped, so that whatever a caller typed shows as text.
std::string htmlText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (const char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Code page 437 text, a constant of the list's, as HTML text.
std::string shown(std::string_view cp437) { return htmlText(utf8FromCp437(cp437)); }

// The words of the list's heading, each with the columns from its start to
// the next word's, which its column takes in the text forms.
struct Column {
  std::string_view heading;
  std::size_t width;
};

std::vector<Column> columnsOfTheList() {
  std::vector<Column> out;
  std::size_t at = kListHeading.find_first_not_of(' ');
  while (at != std::string_view::npos) {
    const std::size_t end = std::min(kListHeading.find(' ', at), kListHeading.size());
    const std::size_t next = kListHeading.find_first_not_of(' ', end);
    out.push_back({kListHeading.substr(at, end - at),
                   (next == std::string_view::npos ? kListHeading.size() : next) - at});
    at = next;
  }
  return out;
}

const std::vector<Column> kColumns = columnsOfTheList();

// The VGA colours of the ANSI list's renditions: the title and footer
// bright white on blue, the frame bright blue on light grey, the headings
// and legend dark grey, the calls bright white. The line height is the
// fixed-width font's own, so that the sides of the frame join up.
std::string style() {
  std::string css =
      "html{background:#000;color:#aaa}\n"
      "body{margin:8px;font:clamp(12px,calc(100vw / 48),16px)/1.17 \"DejaVu Sans Mono\","
      "\"Liberation Mono\",Menlo,Consolas,\"Courier New\",monospace}\n"
      "main{width:max-content;max-width:100%;margin:0 auto}\n"
      "h1{margin:0;font:inherit;text-align:center;color:#fff;background:#00a}\n"
      ".screen{overflow-x:auto}\n"
      "table{border-collapse:collapse;white-space:pre;color:#fff;background:#aaa}\n"
      "th,td{padding:0;font-weight:normal;text-align:left}\n"
      "thead th,.legend td{color:#555}\n"
      "td.side,.edge td{color:#55f}\n"
      ".footer td{color:#fff;background:#00a}\n";
  // The blank before the first column, and each column as wide as in the
  // text forms, so that the frame closes where theirs does.
  css += "th:nth-child(2){padding-left:" + std::to_string(kListHeading.find_first_not_of(' ')) +
         "ch}\n";
  for (std::size_t i = 0; i < kColumns.size(); ++i)
    css += "thead th:nth-child(" + std::to_string(i + 2) +
           "){width:" + std::to_string(kColumns[i].width) + "ch}\n";
  return css;
}

// A row of the table: the frame's sides, which no screen reader reads, and
// between them its cells, or a text across all columns.
std::string side() {
  return "<td class=\"side\" aria-hidden=\"true\">" + shown(kBoxVertical) + "</td>";
}

std::string across(std::string_view text) {
  return "<td colspan=\"" + std::to_string(kColumns.size()) + "\">" + std::string(text) + "</td>";
}

std::string row(std::string_view attributes, std::string_view cells) {
  return "<tr" + std::string(attributes) + ">" + side() + std::string(cells) + side() + "</tr>\n";
}

std::string blankRow() { return row(" class=\"gap\" aria-hidden=\"true\"", across("")); }

// A row as wide as the frame: its top or bottom, or the footer below it.
std::string wideRow(std::string_view attributes, std::string_view cp437) {
  return "<tr" + std::string(attributes) + "><td colspan=\"" + std::to_string(kColumns.size() + 2) +
         "\">" + shown(cp437) + "</td></tr>\n";
}

std::string fieldText(std::string_view field) {
  const std::optional<std::string> text = utf8Field(field);
  return text ? htmlText(*text) : "";
}

// A call's row, named by its caller for a screen reader.
std::string callRow(const LastCallerRecord& call) {
  std::string cells = "<th scope=\"row\">" + fieldText(call.callerName.text()) + "</th>";
  for (std::string_view field :
       {call.nodeNumber.text(), call.baudRate.text(), call.logonTime.text(), call.logoffTime.text(),
        std::string_view(call.bulletinDate)})
    cells += "<td>" + fieldText(field) + "</td>";
  return row("", cells + "<td>" + actionLetters(call) + "</td>");
}

}  // namespace

std::string renderRecentPage(std::span<const LastCallerRecord> calls, std::size_t most) {
  const std::string title = htmlText(recentListTitle(most));
  std::string out =
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>" +
      title + "</title>\n<style>\n" + style() +
      "</style>\n"
      "</head>\n"
      "<body>\n"
      "<main>\n"
      "<h1 id=\"title\">" +
      title +
      "</h1>\n"
      "<div class=\"screen\">\n"
      "<table aria-labelledby=\"title\">\n"
      "<thead>\n";
  out += wideRow(" class=\"edge\" aria-hidden=\"true\"", topBorder());
  std::string headings;
  for (const Column& column : kColumns)
    headings += "<th scope=\"col\">" + htmlText(column.heading) + "</th>";
  out += row("", headings) + blankRow() + "</thead>\n<tbody>\n";
  const std::span<const LastCallerRecord> listed = listedCalls(calls, most);
  for (const LastCallerRecord& call : listed) out += callRow(call);
  if (listed.empty()) out += row("", across(shown(kNoCallsRow)));
  out += "</tbody>\n<tfoot>\n" + blankRow();
  for (std::string_view legend : kListLegend)
    out += row(" class=\"legend\"", across(shown(legend)));
  out += wideRow(" class=\"edge\" aria-hidden=\"true\"", bottomBorder());
  out += wideRow(" class=\"footer\"", footer());
  return out +=
         "</tfoot>\n"
         "</table>\n"
         "</div>\n"
         "</main>\n"
         "</body>\n"
         "</html>\n";
}

}  // namespace zemvar
