/*
 * Serves a program's DOS calls: int21 picks the function by AH and passes those it doesn't know to
 * int21_files. Names are tried as a device first, then on a RAMdisk drive through fat_name, then
 * in a host folder through resolve, and an opened file lives in handles_ under a number from 5 up.
 * Reads and writes then go by what the handle holds: a console or null flag, a node or a host
 * descriptor. Failures return -1 or nothing and leave the DOS error code in error_. Console output
 * and key input share check_break, which raises interrupt 23h on a break.
 */
#include "platform/machine/dos_services.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "platform/host/host_clock.h"
#include "platform/host/host_files.h"
#include "platform/host/temp_files.h"
#include "platform/machine/machine.h"
#include "platform/machine/pc_bios.h"

namespace platform {

namespace {

// Lengths are compared first, so COM10 does not pass for COM1. The casts matter because toupper is
// undefined for negative char values.
bool same_name(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (std::toupper(uint8_t(a[i])) != std::toupper(uint8_t(b[i]))) return false;
    return true;
}

// DOS's devices are named in every folder, with or without a drive, an
// extension or a colon, in any case: CON, nul.txt, C:\SUB\NUL, com1:. CON is
// the console and NUL the null device; the card model wires the others to
// nothing, so they are refused as DOS refuses a device it cannot open.
enum class DosDevice { none, console, null, unwired };

DosDevice device_named(const std::string& name) {
    static const char* const UNWIRED[] = {"PRN",  "AUX",  "CLOCK$", "COM1", "COM2", "COM3", "COM4", "COM5",
                                          "COM6", "COM7", "COM8",   "COM9", "LPT1", "LPT2", "LPT3", "LPT4",
                                          "LPT5", "LPT6", "LPT7",   "LPT8", "LPT9"};
    std::string n = name;
    while (!n.empty() && n.back() == ':') n.pop_back();
    // The trailing colons are already gone, or "com1:" would be cut down to nothing here.
    // "C:\SUB\nul.txt" becomes "nul.txt", then "nul" once the extension is off.
    size_t cut = n.find_last_of("\\/:");
    std::string base = n.substr(cut == std::string::npos ? 0 : cut + 1);
    base = base.substr(0, base.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    if (same_name(base, "CON")) return DosDevice::console;
    if (same_name(base, "NUL")) return DosDevice::null;
    for (const char* d : UNWIRED)
        if (same_name(base, d)) return DosDevice::unwired;
    return DosDevice::none;
}

}  // namespace

// Keys are stored in upper case, and the lookups rely on it by raising the letter they are given.
// Setting a letter again replaces its drive.
void Dos::set_drive(char letter, Drive d) { drives_[char(std::toupper(uint8_t(letter)))] = std::move(d); }

void Dos::remove_drive(char letter) { drives_.erase(char(std::toupper(uint8_t(letter)))); }

// Does for host folder drives what fat_name does for RAMdisk drives. A path it returns has at
// least one part, so callers may use back() and end() - 1. It is const, so the error goes to the
// caller's variable.
std::optional<DosName> Dos::resolve(const std::string& name, int* error) const {
    std::string n = name;
    char letter = current_;
    if (n.size() >= 2 && n[1] == ':' && std::isalpha(uint8_t(n[0]))) {
        letter = char(std::toupper(uint8_t(n[0])));
        n = n.substr(2);
    }
    auto it = drives_.find(letter);
    DosPath cwd, parts;
    // A RAMdisk drive has no host folder (dos_fat.cpp reaches its files).
    if (it == drives_.end() || it->second.fat || n.empty() || !split_dos_name(it->second.cwd, {}, cwd) ||
        !split_dos_name(n, cwd, parts) || parts.empty()) {
        *error = dos_error::PATH_NOT_FOUND;
        return std::nullopt;
    }
    return DosName{DriveRoot(it->second.host_root), std::move(parts)};
}

// Takes over fd: if no number is free it closes the descriptor, so callers have nothing to clean
// up. Handles without a host file pass -1.
int Dos::alloc_handle(int fd, bool text) {
    // Numbers 0 to 4 are DOS's standard handles and are never given out. The lowest free number is
    // used, so a closed one soon comes back, and 5 to 254 allow 250 open handles.
    int h = 5;
    while (handles_.count(h)) h++;
    if (h > 254) {
        host::close_fd(fd);
        error_ = 4;
        return -1;
    }
    Handle hd;
    hd.fd = fd;
    hd.text = text;
    handles_[h] = std::move(hd);
    return h;
}

// The standard handles are not in the table and give error 6 here, so read and write must deal
// with 0, 1 and 2 before they call this. The pointer holds only until the handle is closed.
Dos::Handle* Dos::handle(int h) {
    auto it = handles_.find(h);
    if (it == handles_.end()) {
        error_ = 6;
        return nullptr;
    }
    return &it->second;
}

int Dos::open(const std::string& name, int access, bool text) {
    m_.bus_cycle(cost::INTERRUPT);
    if (int h; open_device(name, &h)) return h;
    bool on_fat;
    if (auto f = fat_name(name, &on_fat)) return fat_open(*f, access, text, 0);
    // The drive is a RAMdisk and the name was bad. Going on to resolve() would only replace the
    // error fat_name has set.
    if (on_fat) return -1;
    auto n = resolve(name, &error_);
    if (!n) return -1;
    int fd = n->drive.open(n->path, access, &error_);
    return fd < 0 ? -1 : alloc_handle(fd, text);
}

int Dos::open_console() {
    int h = alloc_handle(-1, false);
    if (h >= 0) handles_[h].console = true;
    return h;
}

// True means that the name belongs to a device, not that it was opened: *h is -1 when it was
// refused or no handle was free. The caller returns *h either way and must not look for a file of
// that name.
bool Dos::open_device(const std::string& name, int* h) {
    DosDevice d = device_named(name);
    if (d == DosDevice::none) return false;
    switch (d) {
    case DosDevice::none: return false;
    case DosDevice::console: *h = open_console(); return true;
    case DosDevice::null:
        *h = alloc_handle(-1, false);
        if (*h >= 0) handles_[*h].null = true;
        return true;
    case DosDevice::unwired:
        error_ = dos_error::ACCESS_DENIED;
        *h = -1;
        return true;
    }
    return false;
}

int Dos::create(const std::string& name, bool text) {
    m_.bus_cycle(cost::INTERRUPT);
    if (int h; open_device(name, &h)) return h;
    bool on_fat;
    if (auto f = fat_name(name, &on_fat)) return fat_open(*f, 1, text, 1);
    if (on_fat) return -1;
    auto n = resolve(name, &error_);
    if (!n) return -1;
    int fd = n->drive.create(n->path, &error_);
    return fd < 0 ? -1 : alloc_handle(fd, text);
}

long Dos::read(int h, uint8_t* buf, uint32_t n) {
    m_.bus_cycle(cost::INTERRUPT);
    if (h == 0) {  // standard input is the console
        // A line ends with CR LF if there is room: "AB" and Enter give 4 bytes when n is 4 or
        // more, but with n at 3 the LF is shown and not stored. Without Enter, reading stops at n
        // bytes.
        uint32_t i = 0;
        while (i < n) {
            // A redirected input that has ended reads as the end of the file:
            // 0 bytes, or the part of a line that came before the end.
            if (input_ended()) break;
            // Read without echo, because the character is shown further down, after extended keys
            // and backspace have been sorted out.
            int c = read_char(false);
            if (c == 0) {  // an extended key is not part of a line
                // Fetches the scan code that read_char kept back; left there, it would turn up as
                // the next character of the line.
                read_char(false);
                continue;
            }
            if (c == 8) {  // the console's line editing: backspace takes back a character
                // At the start of the line there is nothing to take back, so the screen is left
                // alone too and a prompt before it survives.
                if (i > 0) {
                    i--;
                    for (char e : {'\b', ' ', '\b'}) m_.console_char(uint8_t(e), Stream::Out);
                }
                continue;
            }
            m_.console_char(uint8_t(c), Stream::Out);
            if (c == '\r') {
                m_.console_char('\n', Stream::Out);
                buf[i++] = '\r';
                if (i < n) buf[i++] = '\n';
                break;
            }
            buf[i++] = uint8_t(c);
        }
        return long(i);
    }
    Handle* hd = handle(h);
    if (!hd) return -1;
    if (hd->null) return 0;  // the null device is at its end
    if (!hd->text) {
        long got = raw_read(*hd, buf, n);
        if (got < 0) error_ = 5;
        return got < 0 ? -1 : long(got);
    }
    // Text mode: CR LF becomes LF, Ctrl-Z ends the file.
    uint32_t out = 0;
    // Works byte by byte, because the bytes delivered can be fewer than those read.
    while (out < n && !hd->eof) {
        uint8_t c;
        // pending_cr holds the byte that followed a lone CR, or -1. For CR CR LF the first CR is
        // delivered and the second held; on the next turn the held CR meets the LF, and the two
        // become one LF. The byte stays with the handle, so this also works across two calls.
        if (hd->pending_cr >= 0) {
            c = uint8_t(hd->pending_cr);
            hd->pending_cr = -1;
        } else {
            long got = raw_read(*hd, &c, 1);
            if (got <= 0) break;
        }
        if (c == 0x1A) {
            // The mark stays on the handle, so later reads also give 0 bytes until seek clears it.
            hd->eof = true;
            break;
        }
        if (c == '\r') {
            uint8_t next;
            long got = raw_read(*hd, &next, 1);
            if (got == 1 && next == '\n') c = '\n';
            else if (got == 1) hd->pending_cr = next;
        }
        buf[out++] = c;
    }
    return long(out);
}

// Handles 1 and 2 go to the console without a table entry, and con_write charges their bus time
// itself. On success the result is the caller's n, even where text mode has put out more bytes:
// "A\n" writes 3 and returns 2.
long Dos::write(int h, const uint8_t* buf, uint32_t n) {
    if (h == 1 || h == 2) {
        con_write(h == 1 ? Stream::Out : Stream::Err, std::string_view(reinterpret_cast<const char*>(buf), n));
        return long(n);
    }
    m_.bus_cycle(cost::INTERRUPT);
    Handle* hd = handle(h);
    if (!hd) return -1;
    if (hd->console) {
        con_write(Stream::Out, std::string_view(reinterpret_cast<const char*>(buf), n));
        return long(n);
    }
    if (hd->null) return long(n);  // taken and dropped
    std::string data(reinterpret_cast<const char*>(buf), n);
    if (hd->text) {
        std::string t;
        for (char c : data) {
            if (c == '\n') t += '\r';
            t += c;
        }
        data = t;
    }
    if (hd->node) {
        long put = raw_write(*hd, reinterpret_cast<const uint8_t*>(data.data()), uint32_t(data.size()));
        return put < 0 ? -1 : long(n);
    }
    size_t done = 0;
    // The host may take only part of the data, so the rest is offered again. A result of 0 counts
    // as failure, since the loop would otherwise never end.
    while (done < data.size()) {
        long put = host::write_fd(hd->fd, data.data() + done, data.size() - done);
        if (put <= 0) {
            error_ = 5;
            return -1;
        }
        done += size_t(put);
    }
    return long(n);
}

long Dos::seek(int h, long off, int whence) {
    m_.bus_cycle(cost::INTERRUPT);
    Handle* hd = handle(h);
    if (!hd) return -1;
    if (hd->null) return 0;
    // The Ctrl-Z mark and the held byte belong to the old position; kept, they would end the file
    // or slip in a wrong byte after the move.
    hd->eof = false;
    hd->pending_cr = -1;
    if (hd->node) {
        // Whence 0 counts from the start, 1 from the current position, and any other value from
        // the end. At position 100, whence 1 with -30 gives 70.
        long base = whence == 0 ? 0 : whence == 1 ? long(hd->pos) : long(hd->node->size);
        long to = base + off;
        // Refuses places before the start or beyond 2^31 - 1, and the position stays as it was. A
        // place past the end of the file is accepted.
        if (to < 0 || to > 0x7FFFFFFFL) {
            error_ = 25;
            return -1;
        }
        hd->pos = uint32_t(to);
        return to;
    }
    long r = host::seek_fd(hd->fd, off, whence);
    if (r < 0) error_ = 25;
    return r < 0 ? -1 : long(r);
}

long Dos::length(int h) {
    Handle* hd = handle(h);
    if (!hd) return -1;
    if (hd->node) return long(hd->node->size);
    if (hd->null) return 0;
    return host::size_fd(hd->fd);
}

int Dos::close(int h) {
    Handle* hd = handle(h);
    if (!hd) return -1;
    // Console, null and RAMdisk handles have no descriptor to close; erasing the entry gives up
    // their share of the node.
    if (hd->fd >= 0) host::close_fd(hd->fd);
    handles_.erase(h);
    return 0;
}

int Dos::remove(const std::string& name) {
    if (device_named(name) != DosDevice::none) {  // a device is no file to delete
        error_ = dos_error::ACCESS_DENIED;
        return -1;
    }
    bool on_fat;
    if (auto f = fat_name(name, &on_fat)) {
        error_ = f->vol->remove(f->path);
        return error_ ? -1 : 0;
    }
    if (on_fat) return -1;
    auto n = resolve(name, &error_);
    return n && n->drive.remove(n->path, &error_) ? 0 : -1;
}

// Makes a file under a temporary name next to `name` and returns its handle, with the name in
// *temp. For a device the device itself is opened and *temp stays empty, as there is no file to
// rename afterwards.
int Dos::create_temp(const std::string& name, bool text, std::string* temp) {
    m_.bus_cycle(cost::INTERRUPT);
    temp->clear();
    if (int h; open_device(name, &h)) return h;
    bool on_fat;
    if (auto f = fat_name(name, &on_fat)) {
        // No run leaves a temporary file on a RAMdisk drive (its chips are
        // saved with the card's state, after the run): an 8.3 name of its own.
        // NAME.$$$, or NAME.$$0 to NAME.$$9 when that is taken: never a file that is there.
        std::string& last = f->path.back();
        std::string base = last.substr(0, last.find('.'));
        fat::Entry taken;
        // Stops at the first name for which stat finds no file. If all eleven are taken, `last` is
        // left at .$$9 and the outcome rests with create_new.
        for (const char* ext : {".$$$", ".$$0", ".$$1", ".$$2", ".$$3", ".$$4", ".$$5", ".$$6", ".$$7", ".$$8", ".$$9"}) {
            last = base + ext;
            if (f->vol->stat(f->path, &taken) != 0) break;
        }
        std::shared_ptr<fat::Node> node;
        // Claims the name before fat_open runs, since that call creates with the ordinary create,
        // which here meets only the empty file just made.
        if ((error_ = f->vol->create_new(f->path, &node))) return -1;
        int h = fat_open(*f, 1, text, 1);
        if (h < 0) return -1;
        // Keeps the drive and folder as the caller wrote them, so "B:SUB\DATA.TXT" gives
        // "B:SUB\DATA.$$$" and still works as a relative name.
        size_t cut = name.find_last_of("\\/:");
        *temp = (cut == std::string::npos ? "" : name.substr(0, cut + 1)) + last;
        return h;
    }
    if (on_fat) return -1;
    auto n = resolve(name, &error_);
    if (!n) return -1;
    DosPath folder(n->path.begin(), n->path.end() - 1);
    std::vector<DriveEntry> entries;
    int ignored;
    // Clears out temporary files that stale_temp ties to this target name. A failure here goes to
    // `ignored`, as it need not stop the new file from being made.
    if (n->drive.search(folder, entries, &ignored))
        for (auto& e : entries)
            if (!e.folder && stale_temp(e.name, n->path.back())) {
                DosPath p = folder;
                p.push_back(e.name);
                n->drive.remove(p, &ignored);
            }
    // This process's own name is taken afresh: whatever has it now (a link
    // planted there) is removed, and the file is made new, never opened through a link.
    DosPath t = n->path;
    t.back() = temp_name_for(t.back());
    n->drive.remove(t, &ignored);
    int fd = n->drive.create_new(t, &error_);
    if (fd < 0) return -1;
    *temp = temp_name_for(name);
    return alloc_handle(fd, text);
}

// Renames within one drive only; nothing is copied. Both names are checked before anything is
// changed.
int Dos::replace(const std::string& from, const std::string& to) {
    m_.bus_cycle(cost::INTERRUPT);
    if (device_named(from) != DosDevice::none || device_named(to) != DosDevice::none) {
        error_ = dos_error::ACCESS_DENIED;
        return -1;
    }
    bool a_fat, b_fat;
    auto fa = fat_name(from, &a_fat);
    if (a_fat && !fa) return -1;
    auto fb = fat_name(to, &b_fat);
    if (b_fat && !fb) return -1;
    if (a_fat || b_fat) {
        // A RAMdisk file paired with a host file leaves one of the two empty and gets the same
        // error as two different RAMdisks. Volumes are compared, not letters.
        if (!fa || !fb || fa->vol != fb->vol) {
            error_ = 17;  // not the same device
            return -1;
        }
        error_ = fa->vol->rename(fa->path, fb->path, true);
        return error_ ? -1 : 0;
    }
    auto a = resolve(from, &error_), b = resolve(to, &error_);
    if (!a || !b) return -1;
    if (a->drive.host_folder() != b->drive.host_folder()) {
        error_ = 17;  // not the same device
        return -1;
    }
    return a->drive.rename(a->path, b->path, &error_) ? 0 : -1;
}

void Dos::close_all() {
    for (auto& [h, hd] : handles_)
        if (hd.fd >= 0) host::close_fd(hd.fd);
    handles_.clear();
}

void Dos::con_char(uint8_t c, Stream s) { m_.console_char(c, s); }

// The text is recorded as the program gave it; the CR before each LF goes only to the console. The
// break check comes last, so the whole text is out before interrupt 23h can run.
void Dos::con_write(Stream s, std::string_view text) {
    m_.bus_cycle(cost::INTERRUPT);
    (s == Stream::Out ? m_.out_text : m_.err_text).append(text);
    // Line ends, quotes, backslashes and bytes outside printable ASCII are escaped, so each write
    // stays on one line of the trace: an ESC shows as \x1B.
    if (m_.trace().enabled()) {
        std::string shown;
        for (char c : text) {
            if (c == '\n') shown += "\\n";
            else if (c == '\\' || c == '"') shown += '\\', shown += c;
            else if (c == '\a') shown += "\\a";
            else if (uint8_t(c) < 32 || uint8_t(c) > 126) {
                char b[8];
                snprintf(b, sizeof b, "\\x%02X", uint8_t(c));
                shown += b;
            } else shown += c;
        }
        m_.trace().add(std::string("dos write ") + (s == Stream::Out ? "1" : "2") + " \"" + shown + "\"");
    }
    for (char c : text) {
        if (c == '\n') con_char('\r', s);  // the console is a text-mode stream
        con_char(uint8_t(c), s);
    }
    check_break();
}

// A break has two sources: bit 7 of the BIOS flag at 471h, and a Ctrl-C (code 3) that is next in
// the key queue. Both are cleared before interrupt 23h is raised; otherwise a handler that prints
// would come back here through con_write and find the same break again.
void Dos::check_break() {
    auto& kb = m_.keyboard();
    bool brk = m_.memory().read(0x471) & 0x80;
    bool ctrl_c = m_.keyboard_enabled() && kb.available() && (kb.peek() & 0xFF) == 3;
    if (!brk && !ctrl_c) return;
    if (brk) m_.memory().write(0x471, uint8_t(m_.memory().read(0x471) & 0x7F));
    if (ctrl_c) kb.take();
    con_char('^', Stream::Out);
    con_char('C', Stream::Out);
    con_char('\r', Stream::Out);
    con_char('\n', Stream::Out);
    Regs r;
    m_.software_interrupt(0x23, r);
}

// Input has ended only if no scan code is held back, no key is ready, none is still to come and no
// break is pending. read() asks this before each character, because read_char would stop the run
// instead.
bool Dos::input_ended() {
    auto& kb = m_.keyboard();
    return pending_ext_ < 0 && !(m_.keyboard_enabled() && kb.available()) && !kb.more_to_come() &&
           !(m_.memory().read(0x471) & 0x80);
}

bool Dos::key_waiting() {
    m_.bus_cycle(cost::INTERRUPT);
    // Runs first so that a Ctrl-C is taken out of the queue and not reported as a waiting key.
    check_break();
    return m_.keyboard_enabled() && m_.keyboard().available();
}

// Returns the whole key word, the character in the low byte and the scan code in the high one. The
// caller's interrupt flag is put back on both ways out, before the throw as well.
uint16_t Dos::wait_key() {
    auto& kb = m_.keyboard();
    bool was = m_.iflag();
    m_.set_iflag(true);  // the BIOS waits with interrupts enabled
    while (!(m_.keyboard_enabled() && kb.available())) {
        if (!kb.more_to_come() && !(m_.memory().read(0x471) & 0x80)) {
            m_.set_iflag(was);
            throw RunStopped{m_.keyboard_enabled()
                                 ? "the program waits for a key, and no key script or terminal can give one"
                                 : "the program waits for a key, but the keyboard is disabled (console selection "
                                   "2, 0, as sioecho leaves it): a card reset (vcard reset DIR) enables it",
                             stop_code::NO_MORE_KEYS};
        }
        m_.idle();
    }
    m_.set_iflag(was);
    return kb.take();
}

// An extended key takes two calls, as in DOS: F1 arrives as 3B00h, so the first call returns 0 and
// the next 3Bh from pending_ext_.
int Dos::read_char(bool echo) {
    if (pending_ext_ >= 0) {
        int c = pending_ext_;
        pending_ext_ = -1;
        return c;
    }
    for (;;) {
        check_break();
        if (m_.keyboard_enabled() && m_.keyboard().available()) break;
        if (!m_.keyboard().more_to_come() && !(m_.memory().read(0x471) & 0x80)) wait_key();  // stops the run
        m_.idle();
    }
    check_break();
    uint16_t k = m_.keyboard().take();
    int c = k & 0xFF;
    // E0h in the low byte marks the separate cursor keys of enhanced keyboards. It is treated like
    // 0: the up arrow, 48E0h, gives 0 and then 48h.
    if (c == 0 || c == 0xE0) {
        pending_ext_ = k >> 8;
        return 0;
    }
    if (echo) con_char(uint8_t(c), Stream::Out);
    return c;
}

void Dos::int21(Regs& r) {
    switch (r.ah()) {
    case 0x01: r.set_al(uint8_t(read_char(true))); break;
    case 0x02: con_write(Stream::Out, std::string(1, char(r.dl()))); break;
    case 0x07:
    case 0x08: r.set_al(uint8_t(read_char(false))); break;
    case 0x0B: r.set_al(key_waiting() ? 0xFF : 0x00); break;
    case 0x25: m_.set_vector(r.al(), {r.ds, r.dx}); break;
    case 0x2A: {
        host::LocalTime lt = host::local_time();
        r.cx = uint16_t(lt.year);
        r.set_dh(uint8_t(lt.month));
        r.set_dl(uint8_t(lt.day));
        r.set_al(uint8_t(lt.weekday));
        break;
    }
    case 0x2C: {
        uint64_t t = m_.tick_count();
        // Multiplying before dividing keeps the hundredths: 1092 ticks give 5997, that is 59
        // seconds and 97 hundredths. A full day of ticks stays far within 64 bits.
        uint64_t cs = t * 65536 * 100 / 1193182;  // hundredths since midnight
        r.set_ch(uint8_t(cs / 360000));
        r.set_cl(uint8_t(cs / 6000 % 60));
        r.set_dh(uint8_t(cs / 100 % 60));
        r.set_dl(uint8_t(cs % 100));
        break;
    }
    case 0x30: r.ax = 0x0006; break;  // DOS 6.0
    case 0x35: {
        FarPtr v = m_.vector(r.al());
        r.es = v.seg;
        r.bx = v.off;
        break;
    }
    // The exception leaves all nested calls at once and carries AL as the exit code.
    case 0x4C: throw ProgramExit{r.al()};
    default:
        // int21_files sets its own flags and registers, so only a function that neither switch
        // knows gets the carry flag and error 1.
        if (int21_files(r)) break;
        r.set_cf(true);
        r.ax = 1;
        break;
    }
}

}  // namespace platform
