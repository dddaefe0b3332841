// USB device stack, disk access layer and HID class of the simulated board,
// with a simulated host that enumerates the device and can use the disks
// and read the HID reports. Host-side work runs on the USB thread, in
// parallel with the firmware's main thread, as on the board.
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <zephyr/device.h>
#include <zephyr/storage/disk_access.h>
#include <zephyr/usb/class/usbd_hid.h>
#include <zephyr/usb/usbd.h>

#include "sim/sim.h"

namespace {

// Only the addresses of these two matter: a device's api pointer is compared with &kHidApi to tell
// whether it is a HID device before its data is cast to HidState.
const int kUdcApi = 1, kHidApi = 2;
bool g_ready_usbhs = true, g_ready_hid0 = true;

// What the firmware registered for the HID device. A null ops means nothing is registered yet. The
// descriptor and the ops table are kept as pointers, so the caller must keep both alive.
struct HidState {
    const uint8_t *rdesc;
    uint16_t rsize;
    const struct hid_device_ops *ops;
};
HidState g_hid0;

// Guards the context flags and lists, the disk list and the recorded reports. It is not recursive,
// so driver and message callbacks are called after it is released. Like the other heap-made
// objects here it is never destroyed, because the detached USB thread may still use it while
// static destructors run at exit.
std::mutex &g_usb_lock = *new std::mutex;
struct usbd_context *g_ctx;  // the enabled device, if any
std::vector<std::string> &g_hid_reports = *new std::vector<std::string>;
struct disk_info *g_disks;

// ---------------------------------------------------------------- USB thread
std::mutex &g_q_lock = *new std::mutex;
std::condition_variable &g_q_cv = *new std::condition_variable;
std::deque<std::function<void()>> &g_queue = *new std::deque<std::function<void()>>;
std::once_flag g_thread_once;

// One thread takes the jobs in the order they were posted, so host events never overlap. The job
// runs after the queue lock is dropped, which lets it post further jobs; one that blocks holds up
// all those behind it.
void usb_thread() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lk(g_q_lock);
            // The predicate covers both spurious wake-ups and a job that was queued before the
            // thread began to wait.
            g_q_cv.wait(lk, [] { return !g_queue.empty(); });
            job = std::move(g_queue.front());
            g_queue.pop_front();
        }
        job();
    }
}

void post(std::function<void()> job) {
    // The thread starts with the first job, so a process that never posts one has no USB thread.
    // It is detached because its loop has no end and nothing could join it.
    std::call_once(g_thread_once, [] { std::thread(usb_thread).detach(); });
    {
        std::lock_guard<std::mutex> g(g_q_lock);
        g_queue.push_back(std::move(job));
    }
    g_q_cv.notify_all();
}

// Updates the context's state under the lock, then tells the HID class and the firmware's callback
// without it. The order matters: a callback that asks usbd_is_suspended or submits a report sees
// the new state and can take the lock itself.
void send_msg(struct usbd_context *ctx, enum usbd_msg_type type, int status) {
    usbd_msg_cb_t cb;
    {
        std::lock_guard<std::mutex> g(g_usb_lock);
        cb = ctx->msg_cb;
        if (type == USBD_MSG_CONFIGURATION) {
            // For a configuration message the status is the configuration number, and 0 means the
            // host has deconfigured the device. The same value decides what iface_ready is told
            // below.
            ctx->configured = status != 0;
        } else if (type == USBD_MSG_SUSPEND) {
            ctx->suspended = true;
        } else if (type == USBD_MSG_RESUME) {
            ctx->suspended = false;
        } else if (type == USBD_MSG_RESET || type == USBD_MSG_VBUS_REMOVED) {
            ctx->configured = false;
            ctx->suspended = false;
        }
    }
    if (type == USBD_MSG_CONFIGURATION && g_hid0.ops && g_hid0.ops->iface_ready) {
        g_hid0.ops->iface_ready(&_sim_device_hid_dev_0, status != 0);
    }
    if (cb) {
        struct usbd_msg msg;
        msg.type = type;
        msg.status = status;
        cb(ctx, &msg);
    }
}

// Index into the per-speed arrays of the context (configs, classes, code_triple): 1 for high
// speed, 2 for super speed, 0 for everything else.
int speed_index(enum usbd_speed speed) { return speed == USBD_SPEED_HS ? 1 : speed == USBD_SPEED_SS ? 2 : 0; }

bool known_class(const char *name) {
    static const char *const kClasses[] = {"cdc_acm_0", "cdc_acm_1", "msc_0", "hid_0"};
    for (const char *c : kClasses) {
        if (strcmp(c, name) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

const struct device _sim_device_usbhs = {"usbhs", &kUdcApi, nullptr, &g_ready_usbhs};
const struct device _sim_device_hid_dev_0 = {"HID0", &kHidApi, &g_hid0, &g_ready_hid0};

// ---------------------------------------------------------------- usbd
int usbd_add_descriptor(struct usbd_context *ctx, struct usbd_desc_node *dn) {
    std::lock_guard<std::mutex> g(g_usb_lock);
    if (ctx->initialised) {
        return -EALREADY;
    }
    // Adding a node twice would overwrite its next pointer and could close the list into a loop,
    // so the whole list is searched before linking.
    for (struct usbd_desc_node *d = ctx->descriptors; d; d = d->next) {
        if (d == dn) {
            return -EALREADY;
        }
    }
    dn->next = ctx->descriptors;
    ctx->descriptors = dn;
    return 0;
}

int usbd_add_configuration(struct usbd_context *ctx, enum usbd_speed speed, struct usbd_config_node *cd) {
    std::lock_guard<std::mutex> g(g_usb_lock);
    if (ctx->initialised) {
        return -EALREADY;
    }
    int s = speed_index(speed);
    // Counts up while walking, so configurations are numbered from 1 within each speed. With two
    // already in the list the walk ends at n = 3, and the new one gets value 3 and becomes the
    // head.
    uint8_t n = 1;
    for (struct usbd_config_node *c = ctx->configs[s]; c; c = c->next, n++) {
        if (c == cd) {
            return -EALREADY;
        }
    }
    cd->value = n;
    cd->next = ctx->configs[s];
    ctx->configs[s] = cd;
    return 0;
}

int usbd_register_class(struct usbd_context *ctx, const char *name, enum usbd_speed speed, uint8_t cfg) {
    std::lock_guard<std::mutex> g(g_usb_lock);
    if (!known_class(name)) {
        return -ENOENT;
    }
    if (ctx->initialised) {
        return -EALREADY;
    }
    int s = speed_index(speed);
    bool have_cfg = false;
    for (struct usbd_config_node *c = ctx->configs[s]; c; c = c->next) {
        // The configuration number must already exist at this speed, so usbd_add_configuration has
        // to come before the classes are registered.
        have_cfg |= c->value == cfg;
    }
    if (!have_cfg) {
        return -ENODEV;
    }
    for (const char *&slot : ctx->classes[s]) {
        if (slot && strcmp(slot, name) == 0) {
            return -EALREADY;
        }
        if (!slot) {
            // Keeps the caller's pointer, not a copy, so the name must stay valid for as long as
            // the class is registered.
            slot = name;
            return 0;
        }
    }
    return -ENOMEM;
}

int usbd_unregister_class(struct usbd_context *ctx, const char *name, enum usbd_speed speed, uint8_t cfg) {
    (void)cfg;
    std::lock_guard<std::mutex> g(g_usb_lock);
    for (const char *&slot : ctx->classes[speed_index(speed)]) {
        if (slot && strcmp(slot, name) == 0) {
            // The slot is emptied in place and the others do not move. A later registration may
            // fill it again.
            slot = nullptr;
            return 0;
        }
    }
    return -ENOENT;
}

int usbd_device_set_code_triple(struct usbd_context *ctx, enum usbd_speed speed, uint8_t base_class,
                                uint8_t subclass, uint8_t protocol) {
    std::lock_guard<std::mutex> g(g_usb_lock);
    uint8_t *t = ctx->code_triple[speed_index(speed)];
    t[0] = base_class;
    t[1] = subclass;
    t[2] = protocol;
    return 0;
}

int usbd_device_set_vid(struct usbd_context *ctx, uint16_t vid) {
    ctx->vid = vid;
    return 0;
}

int usbd_device_set_pid(struct usbd_context *ctx, uint16_t pid) {
    ctx->pid = pid;
    return 0;
}

int usbd_device_set_bcd_device(struct usbd_context *ctx, uint16_t bcd) {
    ctx->bcd_device = bcd;
    return 0;
}

int usbd_self_powered(struct usbd_context *ctx, bool status) {
    ctx->self_powered = status;
    return 0;
}

int usbd_msg_register_cb(struct usbd_context *ctx, usbd_msg_cb_t cb) {
    std::lock_guard<std::mutex> g(g_usb_lock);
    ctx->msg_cb = cb;
    return 0;
}

int usbd_init(struct usbd_context *ctx) {
    std::lock_guard<std::mutex> g(g_usb_lock);
    if (ctx->initialised) {
        return -EALREADY;
    }
    // On failure nothing has been changed, so the caller can try again once the device reports
    // ready.
    if (!device_is_ready(ctx->dev)) {
        return -ENODEV;
    }
    ctx->initialised = true;
    return 0;
}

int usbd_enable(struct usbd_context *ctx) {
    {
        std::lock_guard<std::mutex> g(g_usb_lock);
        // The required order is usbd_init and then usbd_enable. Descriptors, configurations and
        // classes have to be added before usbd_init, since those calls return -EALREADY
        // afterwards.
        if (!ctx->initialised) {
            return -EPERM;
        }
        if (ctx->enabled) {
            return -EALREADY;
        }
        ctx->enabled = true;
        g_ctx = ctx;
    }
    const char *host = getenv("TW_USB_HOST");
    if (!host || strcmp(host, "none") != 0) {
        // The host notices the device and configures it.
        post([ctx] {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            send_msg(ctx, USBD_MSG_VBUS_READY, 0);
            send_msg(ctx, USBD_MSG_RESET, 0);
            send_msg(ctx, USBD_MSG_CONFIGURATION, 1);
        });
    }
    return 0;
}

int usbd_disable(struct usbd_context *ctx) {
    {
        std::lock_guard<std::mutex> g(g_usb_lock);
        if (!ctx->enabled) {
            return -EALREADY;
        }
        ctx->enabled = false;
        ctx->configured = false;
        // Only the context that is current is forgotten; another one enabled since then stays in
        // place.
        if (g_ctx == ctx) {
            g_ctx = nullptr;
        }
    }
    return 0;
}

int usbd_shutdown(struct usbd_context *ctx) {
    // The result is ignored so that a context that was initialised but never enabled can be shut
    // down too. The lock is taken after this call because usbd_disable takes the same mutex.
    usbd_disable(ctx);
    std::lock_guard<std::mutex> g(g_usb_lock);
    ctx->initialised = false;
    return 0;
}

bool usbd_can_detect_vbus(struct usbd_context *ctx) {
    (void)ctx;
    return true;
}

enum usbd_speed usbd_caps_speed(struct usbd_context *ctx) {
    (void)ctx;
    return USBD_SPEED_HS;
}

bool usbd_is_suspended(struct usbd_context *ctx) {
    std::lock_guard<std::mutex> g(g_usb_lock);
    return ctx->suspended;
}

const char *usbd_msg_type_string(enum usbd_msg_type type) {
    static const char *const kNames[] = {
        "VBUS ready", "VBUS removed", "Device resumed", "Device suspended", "Bus reset", "SOF",
        "Controller error", "Stack error", "CDC ACM line coding", "CDC ACM control line state",
        "DFU detach", "DFU download completed", "Configuration",
    };
    // The names are indexed by the enum value, so the table must follow the order of
    // usbd_msg_type. The unsigned cast turns a negative value into a huge one, which the same
    // comparison then sends to "?".
    return (unsigned)type < sizeof kNames / sizeof kNames[0] ? kNames[type] : "?";
}

// ---------------------------------------------------------------- disks
namespace {
// The caller must hold g_usb_lock; disk_named is the variant that takes it.
struct disk_info *find_disk(const char *name) {
    for (struct disk_info *d = g_disks; d; d = d->next) {
        if (strcmp(d->name, name) == 0) {
            return d;
        }
    }
    return nullptr;
}
}  // namespace

int disk_access_register(struct disk_info *disk) {
    if (!disk || !disk->name || !disk->ops) {
        return -EINVAL;
    }
    std::lock_guard<std::mutex> g(g_usb_lock);
    // Disk names are unique, as the access functions below find a disk by name alone. The record
    // itself becomes a list node, so it must outlive its registration.
    if (find_disk(disk->name)) {
        return -EALREADY;
    }
    disk->next = g_disks;
    g_disks = disk;
    return 0;
}

int disk_access_unregister(struct disk_info *disk) {
    std::lock_guard<std::mutex> g(g_usb_lock);
    // Walks the links rather than the nodes, so removing the first disk changes g_disks with the
    // same assignment that unlinks any later one.
    for (struct disk_info **pp = &g_disks; *pp; pp = &(*pp)->next) {
        if (*pp == disk) {
            *pp = disk->next;
            return 0;
        }
    }
    return -EINVAL;
}

namespace {
// The lock covers the search only. The disk's operations then run without it, so a slow read does
// not hold up USB messages, but whoever unregisters a disk must make sure no access is still
// running.
struct disk_info *disk_named(const char *name) {
    std::lock_guard<std::mutex> g(g_usb_lock);
    return name ? find_disk(name) : nullptr;
}
}  // namespace

int disk_access_init(const char *pdrv) {
    struct disk_info *d = disk_named(pdrv);
    if (!d) {
        return -ENODEV;
    }
    // init and status are optional and count as success when missing. For read, write and ioctl a
    // missing operation gives -ENODEV, the same as an unknown disk.
    return d->ops->init ? d->ops->init(d) : 0;
}

int disk_access_status(const char *pdrv) {
    struct disk_info *d = disk_named(pdrv);
    if (!d) {
        return -ENODEV;
    }
    return d->ops->status ? d->ops->status(d) : DISK_STATUS_OK;
}

int disk_access_read(const char *pdrv, uint8_t *data_buf, uint32_t start_sector, uint32_t num_sector) {
    struct disk_info *d = disk_named(pdrv);
    if (!d || !d->ops->read) {
        return -ENODEV;
    }
    return d->ops->read(d, data_buf, start_sector, num_sector);
}

int disk_access_write(const char *pdrv, const uint8_t *data_buf, uint32_t start_sector, uint32_t num_sector) {
    struct disk_info *d = disk_named(pdrv);
    if (!d || !d->ops->write) {
        return -ENODEV;
    }
    return d->ops->write(d, data_buf, start_sector, num_sector);
}

int disk_access_ioctl(const char *pdrv, uint8_t cmd, void *buf) {
    struct disk_info *d = disk_named(pdrv);
    if (!d || !d->ops->ioctl) {
        return -ENODEV;
    }
    return d->ops->ioctl(d, cmd, buf);
}

// ---------------------------------------------------------------- HID
int hid_device_register(const struct device *dev, const uint8_t *const rdesc, const uint16_t rsize,
                        const struct hid_device_ops *const ops) {
    if (!dev || dev->api != &kHidApi || !rdesc || !ops) {
        return -EINVAL;
    }
    std::lock_guard<std::mutex> g(g_usb_lock);
    HidState *h = (HidState *)dev->data;
    // The first registration wins. Nothing here clears ops, so a second one fails with -EALREADY
    // for the rest of the process.
    if (h->ops) {
        return -EALREADY;
    }
    h->rdesc = rdesc;
    h->rsize = rsize;
    h->ops = ops;
    return 0;
}

int hid_device_submit_report(const struct device *dev, const uint16_t size, const uint8_t *const report) {
    if (!dev || dev->api != &kHidApi) {
        return -EINVAL;
    }
    const struct hid_device_ops *ops;
    {
        std::lock_guard<std::mutex> g(g_usb_lock);
        // Reports are accepted only while a device is enabled and the host has configured it;
        // otherwise the caller gets -EACCES and nothing is recorded.
        if (!g_ctx || !g_ctx->configured) {
            return -EACCES;
        }
        ops = ((HidState *)dev->data)->ops;
        // Bounds the memory used when nobody collects the reports. Past 100000 the report is
        // dropped, but the firmware still sees it as sent.
        if (g_hid_reports.size() < 100000) {
            g_hid_reports.emplace_back((const char *)report, size);
        }
    }
    // Called on the submitting thread before this function returns, with the lock already
    // released, so the callback may take it again.
    if (ops && ops->input_report_done) {
        ops->input_report_done(dev, report);
    }
    return 0;
}

// ---------------------------------------------------------------- host side
namespace sim {

void usb_run_on_host_thread(std::function<void()> job, bool wait) {
    if (!wait) {
        post(std::move(job));
        return;
    }
    std::promise<void> done;
    std::future<void> f = done.get_future();
    // The job borrows job and done from this stack frame, so the frame has to stay until the wait
    // ends. Do not wait from the USB thread itself: the new job would sit behind the one that is
    // waiting, and neither would finish.
    post([&] {
        job();
        done.set_value();
    });
    f.wait();
}

void usb_host_event(int usbd_msg_type, int status) {
    enum usbd_msg_type type = (enum usbd_msg_type)usbd_msg_type;
    struct usbd_context *ctx;
    {
        std::lock_guard<std::mutex> g(g_usb_lock);
        // The pointer is copied so that the lock is free during the wait below. send_msg needs it
        // on the USB thread, and holding it here would block both threads. With no device enabled
        // the event is dropped.
        ctx = g_ctx;
    }
    if (ctx) {
        usb_run_on_host_thread([ctx, type, status] { send_msg(ctx, type, status); }, true);
    }
}

bool usb_configured() {
    std::lock_guard<std::mutex> g(g_usb_lock);
    return g_ctx && g_ctx->configured;
}

std::vector<std::string> hid_take_reports() {
    std::lock_guard<std::mutex> g(g_usb_lock);
    std::vector<std::string> out;
    out.swap(g_hid_reports);
    return out;
}

}  // namespace sim
