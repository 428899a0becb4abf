// The record's entries as JSON lines: written field by field, read back with a small parser
// of the whole JSON grammar (nesting bounded), so that a line another program wrote is taken
// apart properly or refused.
#include <cstdlib>
#include <map>
#include <optional>

#include "platform/dos/dos_install_parts.h"
#include "platform/pc/cp437.h"

namespace pc::dos_impl {

namespace {

// The length of the UTF-8 sequence at i (shortest form, no surrogates, up to U+10FFFF), or 0.
std::size_t utf8_length(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    if (c < 0x80) return 1;
    std::size_t n = c >= 0xC2 && c <= 0xDF   ? 2
                    : c >= 0xE0 && c <= 0xEF ? 3
                    : c >= 0xF0 && c <= 0xF4 ? 4
                                             : 0;
    if (n == 0 || i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((b(i + k) & 0xC0) != 0x80) return 0;
    const unsigned char d = b(i + 1);
    if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d > 0x9F) || (c == 0xF0 && d < 0x90) ||
        (c == 0xF4 && d > 0x8F))
        return 0;
    return n;
}

struct Value {
    enum class Type { Null, Bool, Number, String, Array, Object } type = Type::Null;
    std::string text;  // a string's UTF-8, a number's digits
    std::vector<Value> items;
    std::map<std::string, Value> fields;
};

class Parser {
  public:
    explicit Parser(std::string_view s) : s_(s) {}
    bool document(Value& v) {
        if (!value(v, 0)) return false;
        blanks();
        return i_ == s_.size();
    }

  private:
    static constexpr int kDepth = 16;

    void blanks() {
        while (i_ < s_.size() &&
               (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n'))
            ++i_;
    }
    bool literal(std::string_view word) {
        if (s_.substr(i_, word.size()) != word) return false;
        i_ += word.size();
        return true;
    }
    bool hex4(uint32_t& cp) {
        if (i_ + 4 > s_.size()) return false;
        cp = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = s_[i_++];
            const int d = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
            if (d < 0) return false;
            cp = cp << 4 | static_cast<uint32_t>(d);
        }
        return true;
    }
    bool string(std::string& out) {
        if (i_ >= s_.size() || s_[i_] != '"') return false;
        ++i_;
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (c == '"') {
                ++i_;
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                const std::size_t n = utf8_length(s_, i_);
                if (n == 0) return false;
                out.append(s_.substr(i_, n));
                i_ += n;
                continue;
            }
            if (++i_ >= s_.size()) return false;
            const char e = s_[i_++];
            static constexpr std::string_view kFrom = "\"\\/bfnrt", kTo = "\"\\/\b\f\n\r\t";
            if (const auto k = kFrom.find(e); k != kFrom.npos) {
                out += kTo[k];
                continue;
            }
            uint32_t cp = 0;
            if (e != 'u' || !hex4(cp)) return false;
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                uint32_t low = 0;
                if (!literal("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                return false;
            }
            utf8_append(out, cp);
        }
        return false;
    }
    bool number(std::string& out) {
        const std::size_t start = i_;
        const auto digits = [&] {
            const std::size_t from = i_;
            while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9')
                ++i_;
            return i_ > from;
        };
        if (i_ < s_.size() && s_[i_] == '-') ++i_;
        if (i_ < s_.size() && s_[i_] == '0')
            ++i_;
        else if (!digits())
            return false;
        if (i_ < s_.size() && s_[i_] == '.' && (++i_, !digits())) return false;
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            ++i_;
            if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
            if (!digits()) return false;
        }
        out.assign(s_.substr(start, i_ - start));
        return true;
    }
    bool value(Value& v, int depth) {
        blanks();
        if (i_ >= s_.size() || depth > kDepth) return false;
        const char c = s_[i_];
        if (c == '"') {
            v.type = Value::Type::String;
            return string(v.text);
        }
        if (c == '{' || c == '[') {
            const bool object = c == '{';
            v.type = object ? Value::Type::Object : Value::Type::Array;
            ++i_;
            blanks();
            if (i_ < s_.size() && s_[i_] == (object ? '}' : ']')) return ++i_, true;
            for (;;) {
                std::string key;
                if (object) {
                    blanks();
                    if (!string(key)) return false;
                    blanks();
                    if (!literal(":")) return false;
                }
                Value item;
                if (!value(item, depth + 1)) return false;
                if (object)
                    v.fields[key] = std::move(item);
                else
                    v.items.push_back(std::move(item));
                blanks();
                if (literal(",")) continue;
                return literal(object ? "}" : "]");
            }
        }
        for (const char* word : {"true", "false"}) {
            if (literal(word)) {
                v.type = Value::Type::Bool;
                v.text = word;
                return true;
            }
        }
        if (literal("null")) return true;
        v.type = Value::Type::Number;
        return number(v.text);
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

// Reading an entry's fields: each must be there with its type, else the line is damaged.
struct Fields {
    const Value& object;
    bool ok = true;

    const Value* get(const char* name, Value::Type type) {
        const auto it = object.fields.find(name);
        if (it == object.fields.end() || it->second.type != type) {
            ok = false;
            return nullptr;
        }
        return &it->second;
    }
    std::string host(const char* name) {
        const Value* v = get(name, Value::Type::String);
        return v ? v->text : "";
    }
    std::string dos(const char* name) { return utf8_to_cp437(host(name)); }
    // An integer within bounds.
    long long integer(const char* name, long long low, long long high) {
        const Value* v = get(name, Value::Type::Number);
        if (!v) return low;
        char* end = nullptr;
        const long long n = std::strtoll(v->text.c_str(), &end, 10);
        if (*end != 0 || n < low || n > high) ok = false;
        return n;
    }
    const std::vector<Value>* array(const char* name) {
        const Value* v = get(name, Value::Type::Array);
        return v ? &v->items : nullptr;
    }
    std::vector<std::string> dos_list(const char* name) {
        std::vector<std::string> out;
        if (const auto* items = array(name)) {
            for (const Value& item : *items) {
                if (item.type != Value::Type::String) ok = false;
                out.push_back(utf8_to_cp437(item.text));
            }
        }
        return out;
    }
};

bool is_sha256(const std::string& s) {
    return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Builds one object, field by field.
class Writer {
  public:
    Writer() { out_ = "{"; }
    Writer& raw(const char* name, const std::string& json) {
        key(name);
        out_ += json;
        return *this;
    }
    Writer& host(const char* name, std::string_view text) {
        key(name);
        append_json_string(out_, text);
        return *this;
    }
    Writer& dos(const char* name, std::string_view text) { return host(name, cp437_to_utf8(text)); }
    Writer& number(const char* name, long long n) { return raw(name, std::to_string(n)); }
    Writer& dos_list(const char* name, const std::vector<std::string>& list) {
        std::string a = "[";
        for (const std::string& s : list) {
            if (a.size() > 1) a += ',';
            append_json_string(a, cp437_to_utf8(s));
        }
        return raw(name, a + "]");
    }
    std::string done() { return out_ + "}"; }

  private:
    void key(const char* name) {
        if (out_.size() > 1) out_ += ',';
        append_json_string(out_, name);
        out_ += ':';
    }
    std::string out_;
};

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else if (const std::size_t n = utf8_length(text, i); n == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD for a byte that is no UTF-8
        } else {
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        ++i;
    }
    out += '"';
}

std::string encode_entry(const RecordEntry& e) {
    Writer w;
    if (e.kind == RecordEntry::Kind::Removal) {
        std::string kept = "[";
        for (const KeptFile& k : e.kept) {
            if (kept.size() > 1) kept += ',';
            kept += Writer().dos("path", k.path).host("why", k.why).done();
        }
        return w.host("kind", "removal")
            .number("undoes", e.undoes)
            .host("time", e.time)
            .dos("target", e.target)
            .dos_list("removed", e.removed)
            .raw("kept", kept + "]")
            .dos_list("folders_removed", e.folders_removed)
            .done();
    }
    std::string files = "[";
    for (const RecordedFile& f : e.files) {
        if (files.size() > 1) files += ',';
        files += Writer()
                     .dos("path", f.path)
                     .number("size", static_cast<long long>(f.size))
                     .host("sha256", f.sha256)
                     .done();
    }
    w.host("kind", "install")
        .number("n", e.number)
        .host("time", e.time)
        .dos("folder", e.folder)
        .dos("application", e.application)
        .dos("archive", e.archive)
        .dos("target", e.target)
        .host("drive_folder", e.drive_folder)
        .host("host", e.host);
    if (!e.image.empty()) w.host("image", e.image);
    return w.number("status", e.status)
        .raw("files", files + "]")
        .dos_list("folders", e.folders)
        .done();
}

bool decode_entry(std::string_view line, RecordEntry& e) {
    Value v;
    if (!Parser(line).document(v) || v.type != Value::Type::Object) return false;
    Fields f{v};
    e = RecordEntry{};
    const std::string kind = f.host("kind");
    e.time = f.host("time");
    e.target = f.dos("target");
    if (kind == "removal") {
        e.kind = RecordEntry::Kind::Removal;
        e.undoes = static_cast<int>(f.integer("undoes", 1, 1 << 30));
        e.removed = f.dos_list("removed");
        e.folders_removed = f.dos_list("folders_removed");
        if (const auto* kept = f.array("kept")) {
            for (const Value& item : *kept) {
                if (item.type != Value::Type::Object) return false;
                Fields k{item};
                e.kept.push_back({k.dos("path"), k.host("why")});
                if (!k.ok) return false;
            }
        }
        return f.ok;
    }
    if (kind != "install") return false;
    e.number = static_cast<int>(f.integer("n", 1, 1 << 30));
    e.folder = f.dos("folder");
    e.application = f.dos("application");
    e.archive = f.dos("archive");
    e.drive_folder = f.host("drive_folder");
    e.host = f.host("host");
    if (v.fields.count("image")) e.image = f.host("image");
    e.status = static_cast<int>(f.integer("status", -1, 1 << 30));
    e.folders = f.dos_list("folders");
    if (const auto* files = f.array("files")) {
        for (const Value& item : *files) {
            if (item.type != Value::Type::Object) return false;
            Fields k{item};
            RecordedFile file{k.dos("path"), 0, k.host("sha256")};
            file.size = static_cast<uint64_t>(k.integer("size", 0, 1LL << 62));
            if (!k.ok || !is_sha256(file.sha256) || file.path.empty()) return false;
            e.files.push_back(std::move(file));
        }
    }
    return f.ok && e.target.size() >= 3;
}

}  // namespace pc::dos_impl
