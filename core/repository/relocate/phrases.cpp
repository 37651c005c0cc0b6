// Phrase builders and the small lookups behind them. Case mapping and white
// space follow Unicode (through ICU), never the C locale: labels are the
// user's own Spanish texts.
#include "core/repository/relocate/phrases.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include "core/repository/relocate/timetable_snapshot.h"
#include "core/util/utf8.h"

namespace vestrano::relocate {

namespace {

// Decodes the code point at `i` (advancing it); an invalid byte reads as
// U+FFFD and advances by one.
UChar32 next_code_point(std::string_view text, size_t& i) {
  // The offset must lie before the end of the text. The macro moves it forward on bad bytes too,
  // which is what lets the loops that call this come to an end.
  UChar32 c = 0;
  int32_t pos = static_cast<int32_t>(i);
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), pos, static_cast<int32_t>(text.size()), c);
  i = static_cast<size_t>(pos);
  // ICU reports an ill-formed sequence as a negative value; the replacement character keeps such
  // input out of the UTF-16 conversion below.
  return c < 0 ? 0xFFFD : c;
}

// Applies ICU's full case mapping (root locale) to a UTF-8 text.
std::string map_case(std::string_view text, bool upper) {
  if (text.empty()) return {};
  std::u16string in;
  // UTF-16 never needs more units than UTF-8 needs bytes (a four-byte character takes two units),
  // so the byte count is enough room.
  in.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    UChar32 c = next_code_point(text, i);
    // Code points above U+FFFF do not fit one UTF-16 unit and are stored as a surrogate pair.
    if (c <= 0xFFFF) {
      in.push_back(static_cast<char16_t>(c));
    } else {
      in.push_back(static_cast<char16_t>(U16_LEAD(c)));
      in.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
  }
  // Full case mapping can lengthen a text, as when "ß" becomes "SS", so the buffer starts at three
  // times the input plus a little. The branch below covers a result that is longer still.
  std::u16string out(in.size() * 3 + 4, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  auto map = upper ? u_strToUpper : u_strToLower;
  int32_t n = map(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                  reinterpret_cast<const UChar*>(in.data()), static_cast<int32_t>(in.size()), "", &status);
  // On overflow ICU returns the length it needs. The status has to be reset before the second
  // call, since ICU functions do nothing when handed a status that already holds a failure.
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<size_t>(n), u'\0');
    status = U_ZERO_ERROR;
    n = map(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
            reinterpret_cast<const UChar*>(in.data()), static_cast<int32_t>(in.size()), "", &status);
  }
  // The text comes back unmapped when ICU fails, so phrase builders still get usable words. A
  // buffer filled exactly, with no room for a terminator, is just a warning and does not count as
  // a failure.
  if (U_FAILURE(status)) return std::string(text);
  out.resize(static_cast<size_t>(n));
  std::string result;
  result.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n;) {
    UChar32 c = 0;
    // Joins surrogate pairs back into one code point; encoding the two halves separately would
    // give invalid UTF-8.
    U16_NEXT(reinterpret_cast<const UChar*>(out.data()), i, n, c);
    uint8_t buf[4];
    int32_t len = 0;
    UBool error = false;
    U8_APPEND(buf, len, 4, c, error);
    if (!error) result.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(len));
  }
  return result;
}

// Byte length of the first character of a non-empty text.
size_t first_char_length(std::string_view text) {
  // A character here is one code point, not one byte: "Álgebra" gives 2, so cutting there does not
  // split the accented letter.
  size_t i = 0;
  next_code_point(text, i);
  return i;
}

// substr stops at the end of the text, so a text shorter than the prefix just compares unequal.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The size test must come first: without it the subtraction would wrap for a short text and substr
// would throw.
bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// A label of one row by id, or none when the read fails for any reason.
std::optional<std::string> label_of(Db& db, std::string_view sql, std::string_view id) {
  auto label = db.query_row(sql, {id}, [](const db::Row& row) { return row.text(0); });
  if (!label) return std::nullopt;
  return std::move(label).value();
}

}  // namespace

std::string trim_unicode(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    // Decoding moves a copy of the offset, so start still points at the first character that is
    // not white space when the loop breaks.
    size_t next = start;
    if (!u_isUWhiteSpace(next_code_point(text, next))) break;
    start = next;
  }
  // From the end: walk forward remembering where the trailing white space run begins.
  size_t end = start;
  // The end moves up after each character that is not white space, so inner spaces stay: "  a b "
  // gives start 2, end 5 and "a b". A text of white space alone leaves end equal to start and
  // gives an empty result.
  for (size_t i = start; i < text.size();) {
    UChar32 c = next_code_point(text, i);
    if (!u_isUWhiteSpace(c)) end = i;
  }
  return std::string(text.substr(start, end - start));
}

std::string lower_unicode(std::string_view text) { return map_case(text, false); }

std::string lower_first(std::string_view text) {
  if (text.empty()) return {};
  const size_t n = first_char_length(text);
  // Just the first code point goes through the mapping; the other bytes are copied as they are, so
  // "Lunes" becomes "lunes" and capitals later in a label survive.
  return map_case(text.substr(0, n), false) + std::string(text.substr(n));
}

std::string upper_first(std::string_view text) {
  if (text.empty()) return {};
  const size_t n = first_char_length(text);
  return map_case(text.substr(0, n), true) + std::string(text.substr(n));
}

std::vector<std::string> involved_teachers(const std::optional<std::string>& teacher_id,
                                           const std::vector<std::string>& supports) {
  std::vector<std::string> out;
  // Keeps first-seen order while dropping empty ids and repeats: teacher "t1" with supports "t2",
  // "t1" and "" gives "t1", "t2". Callers can therefore count a session once per teacher.
  auto add = [&](const std::string& id) {
    if (id.empty()) return;
    for (const std::string& have : out) {
      if (have == id) return;
    }
    out.push_back(id);
  };
  if (teacher_id) add(*teacher_id);
  for (const std::string& s : supports) add(s);
  return out;
}

std::string teacher_name(Db& db, std::string_view teacher_id) {
  std::optional<std::string> name = label_of(db, "SELECT name FROM teacher WHERE id=?1", teacher_id);
  return name ? *name : std::string("El profesor");
}

std::optional<std::string> template_slot_of_period_id(std::string_view day_id, std::string_view period_id) {
  // The prefix is the day id's length in characters, a colon and the day id. The length keeps ids
  // apart: "4:lunas1" is not taken for a period of day "lun", whose prefix is "3:lun".
  const std::string prefix = std::to_string(utf8::code_point_count(day_id)) + ":" + std::string(day_id);
  // The id must be longer than the prefix, so an empty slot id is not returned.
  if (period_id.size() > prefix.size() && starts_with(period_id, prefix)) {
    return std::string(period_id.substr(prefix.size()));
  }
  return std::nullopt;
}

Result<int64_t> count_unavailability(Db& db, std::string_view resource, std::string_view resource_id,
                                     std::string_view day_id, std::string_view period_id, bool hard) {
  if (TimetableSnapshot* t = db.snapshot()) {
    // The whole table is read on the first question and later ones are answered from the map. This
    // path and the SQL one below must count alike.
    if (!t->marks) {
      // Every mark counted once: a whole timetable's evaluation asks about
      // each of its sessions' teachers, group and activity.
      std::map<TimetableSnapshot::MarkKey, int64_t> marks;
      // The filter mirrors the comparison hard=?5 of the SQL path, where the flag is 0 or 1: a row
      // with NULL or another value counts on neither side.
      VESTRANO_ASSIGN(db::Statement * raw,
                      db.statement("SELECT resource, resource_id, day_id, period_id, hard FROM unavailability "
                                   "WHERE hard = 0 OR hard = 1"));
      StatementUse stmt(raw);
      while (true) {
        VESTRANO_ASSIGN(bool has_row, stmt->step());
        if (!has_row) break;
        const db::Row& row = stmt->row();
        TimetableSnapshot::MarkKey key;
        VESTRANO_ASSIGN(std::get<0>(key), row.text(0));
        VESTRANO_ASSIGN(std::get<1>(key), row.text(1));
        VESTRANO_ASSIGN(std::get<2>(key), row.text(2));
        VESTRANO_ASSIGN(std::get<3>(key), row.text(3));
        VESTRANO_ASSIGN(int64_t is_hard, row.integer(4));
        std::get<4>(key) = is_hard == 1;
        // A new key starts at zero, and duplicate rows add up just as COUNT(*) would count them.
        ++marks[std::move(key)];
      }
      // Stored after the last row, so a read that fails midway leaves the marks unset and the next
      // question reads them again instead of using half a table.
      t->marks = std::move(marks);
    }
    auto count = [&](std::string_view period) -> int64_t {
      auto it = t->marks->find(TimetableSnapshot::MarkKey(resource, resource_id, day_id, period, hard));
      return it == t->marks->end() ? 0 : it->second;
    };
    int64_t total = count(period_id);
    std::optional<std::string> slot = template_slot_of_period_id(day_id, period_id);
    // For day "lun" and period "3:luns1" the marks under "3:luns1" and those under "s1" are added
    // together. An ordinary period id has no slot inside and keeps the first count.
    if (slot && *slot != period_id) total += count(*slot);
    return total;
  }
  static constexpr std::string_view kCount =
      "SELECT COUNT(*) FROM unavailability WHERE resource=?1 AND resource_id=?2 AND day_id=?3 AND period_id=?4 "
      "AND hard=?5";
  VESTRANO_ASSIGN(int64_t total, db.query_int(kCount, {resource, resource_id, day_id, period_id, hard}));
  std::optional<std::string> slot = template_slot_of_period_id(day_id, period_id);
  if (slot && *slot != period_id) {
    VESTRANO_ASSIGN(int64_t more, db.query_int(kCount, {resource, resource_id, day_id, *slot, hard}));
    total += more;
  }
  return total;
}

std::string slot_phrase(Db& db, std::string_view day_id, std::string_view period_id) {
  if (TimetableSnapshot* t = db.snapshot()) {
    std::pair<std::string, std::string> cell{day_id, period_id};
    auto known = t->slot_phrases.find(cell);
    // The finished phrase is kept, fallback words included: a label that could not be read the
    // first time is not tried again while this timetable is held.
    if (known == t->slot_phrases.end()) {
      known = t->slot_phrases.emplace(std::move(cell), read_slot_phrase(db, day_id, period_id)).first;
    }
    return known->second;
  }
  return read_slot_phrase(db, day_id, period_id);
}

std::string read_slot_phrase(Db& db, std::string_view day_id, std::string_view period_id) {
  std::string day_label = label_of(db, "SELECT label FROM day WHERE id=?1", day_id).value_or(std::string(day_id));
  std::string day_part;
  const std::string day_trimmed = trim_unicode(day_label);
  if (day_trimmed.empty()) {
    day_part = "ese día";
  } else {
    std::string lowered = lower_first(day_trimmed);
    // A label that already carries its article is not given a second one: "El lunes" becomes "el
    // lunes", while "Lunes" goes through the other branch and gets "el " in front.
    if (lowered.size() >= 3 && (starts_with(lowered, "el ") || starts_with(lowered, "la "))) {
      day_part = std::move(lowered);
    } else {
      day_part = "el " + lowered;
    }
  }

  std::optional<std::string> period_label = label_of(db, "SELECT label FROM period WHERE id=?1", period_id);
  if (!period_label) {
    // In a uniform grid the per-day period may have no row of its own, so the label is looked up
    // under its template slot: "3:luns1" leads to "s1". If that fails too, the period id itself is
    // used.
    std::string slot = template_slot_of_period_id(day_id, period_id).value_or(std::string(period_id));
    period_label = label_of(db, "SELECT label FROM slot_template WHERE id=?1", slot);
  }
  const std::string period_trimmed = trim_unicode(period_label.value_or(std::string(period_id)));
  std::string period_part;
  if (period_trimmed.empty()) {
    period_part = "en ese hueco";
  } else {
    const std::string lowered = lower_unicode(period_trimmed);
    // Tested before the ordinal endings so that "hora" is not said twice: "1ª hora" becomes "a 1ª
    // hora", and "A primera hora", which starts with "a", is kept as it is. The lower-cased copy
    // serves the tests; the sentence keeps the user's own capitals.
    if (lowered.find("hora") != std::string::npos) {
      period_part = starts_with(lowered, "a") ? period_trimmed : "a " + period_trimmed;
    } else if (ends_with(period_trimmed, "ª") || ends_with(period_trimmed, "º")) {
      period_part = "a " + period_trimmed + " hora";
    } else {
      period_part = "en la franja " + period_trimmed;
    }
  }
  return day_part + " " + period_part;
}

std::string room_phrase(std::string_view room_name) {
  const std::string trimmed = trim_unicode(room_name);
  if (trimmed.empty()) return "El aula";
  const std::string lowered = lower_unicode(trimmed);
  // The space after "aula" matters: "aula 3" already names itself and becomes "Aula 3", but
  // "Aulario" is a different word and becomes "El aula Aulario".
  if (lowered == "aula" || starts_with(lowered, "aula ") || starts_with(lowered, "el aula")) {
    return upper_first(trimmed);
  }
  return "El aula " + trimmed;
}

std::string group_phrase(std::string_view group_name) {
  const std::string trimmed = trim_unicode(group_name);
  if (trimmed.empty()) return "otro grupo";
  const std::string lowered = lower_unicode(trimmed);
  // A name that already says "grupo" keeps its own capitals, so "Grupo 2" is unchanged and "1º ESO
  // A" becomes "grupo 1º ESO A".
  if (lowered == "grupo" || starts_with(lowered, "grupo ")) return trimmed;
  return "grupo " + trimmed;
}

std::string group_subject_phrase(const std::optional<std::string>& group_name) {
  if (group_name && !group_name->empty()) return "El " + group_phrase(*group_name);
  return "El grupo";
}

}  // namespace vestrano::relocate
