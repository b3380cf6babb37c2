/*
 * Validates a whole message array before touching anything, then plays it in order against chip
 * models that are loaded on first use and shared by all messages of the transfer. Each register
 * access passes the control file's fault rules first and is logged with its outcome. The first
 * failure ends the run, but what earlier bytes changed stays changed, because the Transfer
 * destructor saves the chip states on success and on error alike.
 */
#include "chips/bus_transfer.h"

#include <cerrno>
#include <map>
#include <memory>
#include <optional>

#include "chips/board_wiring.h"
#include "chips/chip_state.h"
#include "chips/control.h"
#include "chips/i2c_sim.h"
#include "chips/transaction_log.h"

namespace chips {
namespace {

constexpr unsigned kMaxMessages = 42;  // as the i2c-dev interface allows

struct ChipSession {
    std::string path;
    ChipState state;
    std::unique_ptr<ChipModel> model;
};

class Transfer {
  public:
    explicit Transfer(int bus) : bus_(bus), control_(Control::load()), log_(bus) {}
    ~Transfer() {
        // Runs before the members are destroyed, so the states are saved before log_ appends its
        // lines.
        for (auto& [addr, session] : sessions_) session.state.save(session.path);
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    int run(i2c_msg* msgs, unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            const i2c_msg& msg = msgs[i];
            ChipSession* chip = session(static_cast<uint8_t>(msg.addr));
            if (chip == nullptr) {
                log_.record(static_cast<uint8_t>(msg.addr), "--", !(msg.flags & I2C_M_RD),
                            std::nullopt, "ENXIO");
                return -ENXIO;
            }
            const bool ok = (msg.flags & I2C_M_RD) ? read(msg, *chip) : write(msg, *chip);
            if (!ok) return -EIO;
        }
        return static_cast<int>(count);
    }

  private:
    // Finds the chip's session or makes it on first use, so a write and a following read in one
    // transfer see the same state. Null means that no chip answers.
    ChipSession* session(uint8_t addr) {
        if (control_.chip_absent(bus_, addr)) return nullptr;
        auto found = sessions_.find(addr);
        if (found != sessions_.end()) return &found->second;
        ChipSession fresh;
        fresh.path = i2c_sim::state_path(bus_, addr);
        fresh.state = ChipState::load(fresh.path);
        auto& made = sessions_[addr] = std::move(fresh);
        // The model may keep a reference to the state it is given, so it is built only after the
        // session has moved into its map node. Later insertions do not move that node.
        made.model = make_chip(bus_, addr, made.state, control_.options(bus_, addr));
        if (made.model == nullptr) {
            // Without this the destructor would save a state file for an address that has no chip.
            sessions_.erase(addr);
            return nullptr;
        }
        return &made;
    }

    bool write(const i2c_msg& msg, ChipSession& chip) {
        // An empty write succeeds if the chip is present and leaves the register pointer as it
        // was.
        if (msg.len == 0) return true;
        uint8_t pointer = msg.buf[0];
        // With buf {0x17, 0x06, 0x40} this stores 06 in register 17 and 40 in 18, and leaves the
        // pointer at 19. A one-byte message skips the loop and just sets the pointer. After FF the
        // pointer wraps to 00.
        for (unsigned j = 1; j < msg.len; ++j, ++pointer) {
            // Asked again for each byte and before the model's write, since a write can switch the
            // bank that the key names.
            const std::string key = chip.model->key(pointer);
            const uint8_t value = msg.buf[j];
            if (control_.fails(bus_, static_cast<uint8_t>(msg.addr), key, true)) {
                log_.record(static_cast<uint8_t>(msg.addr), key, true, value, "EIO");
                return false;
            }
            chip.model->write(pointer, value);
            log_.record(static_cast<uint8_t>(msg.addr), key, true, value, "ok");
        }
        chip.state.set_latch("pointer", pointer);
        return true;
    }

    bool read(const i2c_msg& msg, ChipSession& chip) {
        auto pointer = static_cast<uint8_t>(chip.state.latch("pointer"));
        for (unsigned j = 0; j < msg.len; ++j, ++pointer) {
            const std::string key = chip.model->key(pointer);
            const auto addr = static_cast<uint8_t>(msg.addr);
            if (control_.fails(bus_, addr, key, false)) {
                log_.record(addr, key, false, std::nullopt, "EIO");
                return false;
            }
            const auto forced = control_.forced(bus_, addr, key);
            // A forced value bypasses the model, so a read with side effects, such as taking a
            // byte from a FIFO, does not have them.
            const uint8_t value = forced ? *forced : chip.model->read(pointer);
            msg.buf[j] = value;
            log_.record(addr, key, false, value, "ok");
        }
        chip.state.set_latch("pointer", pointer);
        return true;
    }

    int bus_;
    Control control_;
    TransactionLog log_;
    std::map<uint8_t, ChipSession> sessions_;
};

}  // namespace

int run_transfer(int bus, i2c_msg* msgs, unsigned count) {
    if (count > kMaxMessages) return -EINVAL;
    // Checked for all messages before a Transfer exists, so a rejected call changes no state and
    // logs nothing.
    for (unsigned i = 0; i < count; ++i)
        if ((msgs[i].flags & I2C_M_TEN) || msgs[i].addr > 0x7F || (msgs[i].len && !msgs[i].buf))
            return -EINVAL;
    Transfer transfer(bus);
    return transfer.run(msgs, count);
}

}  // namespace chips
