/*
 * Reads and edits the POSIX ACLs of a folder that the caller holds open. Each change follows one
 * path: load the list, edit the copy in memory through find_entry, put_user or a deletion,
 * recompute the mask, then write it back. The access list goes through the descriptor and the
 * default list through its /proc path. Failed system calls are turned into error numbers by
 * failure(), while a failed edit in memory gives 31.
 */
#include "platform/netshare/folder_rights.h"

#include <acl/libacl.h>
#include <sys/acl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace kv::netshare {

namespace {

// Reads errno, so it has to be called straight after the failed call. In "return failure();" the
// value is computed before the Acl destructors run and could change errno.
int32_t failure() {
    return errno == EACCES || errno == EPERM ? 5 : 31;
}

// Owns an acl_t.
class Acl {
public:
    explicit Acl(acl_t a = nullptr) : a_(a) {}
    // A copy would free the same list twice.
    Acl(const Acl&) = delete;
    Acl& operator=(const Acl&) = delete;
    ~Acl() {
        if (a_)
            acl_free(a_);
    }
    acl_t get() const { return a_; }
    // acl_create_entry and acl_calc_mask may move the list and store a new handle, so they need
    // the address of the owned one.
    acl_t* ptr() { return &a_; }
    explicit operator bool() const { return a_ != nullptr; }

private:
    acl_t a_;
};

// acl_get_fd and acl_set_fd handle the access list only; the default list needs a path. This one
// keeps naming the open folder even if it is renamed.
std::string by_descriptor(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// The entry of tag (with qualifier id for the named kinds), or null.
acl_entry_t find_entry(acl_t acl, acl_tag_t tag, id_t id = 0) {
    acl_entry_t e;
    // acl_get_entry returns 1 for an entry, 0 at the end and -1 on error, so both of the latter
    // end the search.
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &e) == 1; which = ACL_NEXT_ENTRY) {
        acl_tag_t t;
        if (acl_get_tag_type(e, &t) != 0 || t != tag)
            continue;
        // The owner, owning group, mask and others entries occur at most once, so the tag alone
        // identifies them.
        if (tag != ACL_USER && tag != ACL_GROUP)
            return e;
        void* q = acl_get_qualifier(e);
        if (!q)
            continue;
        const id_t qid = *static_cast<id_t*>(q);
        // The qualifier is a separate allocation; the id is copied out before it is freed.
        acl_free(q);
        if (qid == id)
            return e;
    }
    return nullptr;
}

// An error while reading the permissions counts as not having the right.
bool has_perm(acl_entry_t e, acl_perm_t perm) {
    acl_permset_t ps;
    return acl_get_permset(e, &ps) == 0 && acl_get_perm(ps, perm) == 1;
}

bool set_perms(acl_entry_t e, bool r, bool w, bool x) {
    acl_permset_t ps;
    if (acl_get_permset(e, &ps) != 0 || acl_clear_perms(ps) != 0)
        return false;
    if ((r && acl_add_perm(ps, ACL_READ) != 0) || (w && acl_add_perm(ps, ACL_WRITE) != 0) ||
        (x && acl_add_perm(ps, ACL_EXECUTE) != 0))
        return false;
    return acl_set_permset(e, ps) == 0;
}

// Gives uid the named entry (r, w, x) in acl, widening an existing entry.
bool put_user(acl_t* acl, uid_t uid, bool r, bool w, bool x) {
    acl_entry_t e = find_entry(*acl, ACL_USER, uid);
    if (e) {
        // Rights already present are kept: an entry with r-- that is asked for --x ends up as r-x.
        r = r || has_perm(e, ACL_READ);
        w = w || has_perm(e, ACL_WRITE);
        x = x || has_perm(e, ACL_EXECUTE);
    } else {
        if (acl_create_entry(acl, &e) != 0 || acl_set_tag_type(e, ACL_USER) != 0)
            return false;
        id_t id = uid;
        if (acl_set_qualifier(e, &id) != 0)
            return false;
    }
    // The mask caps named entries: rwx under a mask of r-x is worth only r-x. Recomputing it makes
    // the new rights effective, and it adds the mask that a list with named entries must have.
    return set_perms(e, r, w, x) && acl_calc_mask(acl) == 0;
}

// A default list for a folder that has none: the base entries of its access
// list, which is what new files got until now.
acl_t default_from_access(acl_t access) {
    // The count is only a starting size; put_user later adds the user entry and the mask, which
    // makes five.
    acl_t d = acl_init(4);
    if (!d)
        return nullptr;
    for (acl_tag_t tag : {ACL_USER_OBJ, ACL_GROUP_OBJ, ACL_OTHER}) {
        acl_entry_t src = find_entry(access, tag);
        acl_entry_t dst;
        if (!src || acl_create_entry(&d, &dst) != 0 || acl_copy_entry(dst, src) != 0) {
            acl_free(d);
            return nullptr;
        }
    }
    return d;
}

} // namespace

// An entry counts whatever rights it holds, even none.
int32_t folder_has_user_entry(int fd, uid_t uid, bool& has) {
    has = false;
    Acl access(acl_get_fd(fd));
    if (!access)
        return failure();
    has = find_entry(access.get(), ACL_USER, uid) != nullptr;
    return 0;
}

int32_t folder_grant_user(int fd, uid_t uid) {
    Acl access(acl_get_fd(fd));
    if (!access)
        return failure();
    const std::string path = by_descriptor(fd);
    Acl def(acl_get_file(path.c_str(), ACL_TYPE_DEFAULT));
    if (!def)
        return failure();
    // A folder without a default list reads as an empty one, not as an error. The base entries are
    // needed because a list with just a named user would not pass acl_valid.
    if (acl_entries(def.get()) == 0) {
        Acl base(default_from_access(access.get()));
        if (!base)
            return 31;
        // Swapping the handles leaves each owner with one list to free; the empty one goes with
        // base.
        std::swap(*def.ptr(), *base.ptr());
    }
    // Both lists are edited and checked in memory before either is written, so a failure up to
    // here leaves the folder as it was.
    if (!put_user(access.ptr(), uid, true, true, true) ||
        !put_user(def.ptr(), uid, true, true, true))
        return 31;
    if (acl_valid(access.get()) != 0 || acl_valid(def.get()) != 0)
        return 31;
    if (acl_set_fd(fd, access.get()) != 0)
        return failure();
    // The two lists are written by separate calls: when this one fails, the access list has
    // already been changed.
    if (acl_set_file(path.c_str(), ACL_TYPE_DEFAULT, def.get()) != 0)
        return failure();
    return 0;
}

int32_t folder_grant_search(int fd, uid_t uid) {
    Acl access(acl_get_fd(fd));
    if (!access)
        return failure();
    // The default list is left alone, so what is created inside does not inherit this right.
    if (!put_user(access.ptr(), uid, false, false, true) || acl_valid(access.get()) != 0)
        return 31;
    return acl_set_fd(fd, access.get()) == 0 ? 0 : failure();
}

// A missing entry is no error, so removing twice gives 0 both times. A list is written back only
// when it held an entry for uid.
int32_t folder_remove_user(int fd, uid_t uid) {
    Acl access(acl_get_fd(fd));
    if (!access)
        return failure();
    const std::string path = by_descriptor(fd);
    Acl def(acl_get_file(path.c_str(), ACL_TYPE_DEFAULT));
    if (!def)
        return failure();
    if (acl_entry_t e = find_entry(access.get(), ACL_USER, uid)) {
        if (acl_delete_entry(access.get(), e) != 0 || acl_calc_mask(access.ptr()) != 0)
            return 31;
        if (acl_set_fd(fd, access.get()) != 0)
            return failure();
    }
    if (acl_entries(def.get()) > 0) {
        if (acl_entry_t e = find_entry(def.get(), ACL_USER, uid)) {
            if (acl_delete_entry(def.get(), e) != 0 || acl_calc_mask(def.ptr()) != 0)
                return 31;
            if (acl_set_file(path.c_str(), ACL_TYPE_DEFAULT, def.get()) != 0)
                return failure();
        }
    }
    return 0;
}

// The classes are tried in order: owner, named user, groups, others. The first one that matches
// decides, even when a later one would allow more.
int32_t folder_can_search(int fd, uid_t uid, const std::vector<gid_t>& groups, bool& can) {
    can = false;
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return failure();
    Acl access(acl_get_fd(fd));
    if (!access)
        return failure();
    if (uid == 0) {
        can = true;
        return 0;
    }
    if (uid == st.st_uid) {
        // The mask does not limit the owner, so only the entry's own bit counts.
        acl_entry_t owner = find_entry(access.get(), ACL_USER_OBJ);
        can = owner && has_perm(owner, ACL_EXECUTE);
        return 0;
    }
    acl_entry_t mask = find_entry(access.get(), ACL_MASK);
    // Without a mask entry nothing is capped.
    const bool mask_x = !mask || has_perm(mask, ACL_EXECUTE);
    if (acl_entry_t named = find_entry(access.get(), ACL_USER, uid)) {
        can = has_perm(named, ACL_EXECUTE) && mask_x;
        return 0;
    }
    bool matched = false;
    auto in_groups = [&](gid_t g) {
        return std::find(groups.begin(), groups.end(), g) != groups.end();
    };
    acl_entry_t e;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(access.get(), which, &e) == 1;
         which = ACL_NEXT_ENTRY) {
        acl_tag_t t;
        if (acl_get_tag_type(e, &t) != 0)
            continue;
        gid_t g;
        if (t == ACL_GROUP_OBJ) {
            g = st.st_gid;
        } else if (t == ACL_GROUP) {
            void* q = acl_get_qualifier(e);
            if (!q)
                continue;
            g = *static_cast<gid_t*>(q);
            acl_free(q);
        } else {
            continue;
        }
        if (!in_groups(g))
            continue;
        // One matching group with x is enough, but a match without it still rules out the others
        // entry: with group r-- and others --x, a member of the group is refused.
        matched = true;
        if (has_perm(e, ACL_EXECUTE) && mask_x) {
            can = true;
            return 0;
        }
    }
    if (matched)
        return 0;
    acl_entry_t other = find_entry(access.get(), ACL_OTHER);
    can = other && has_perm(other, ACL_EXECUTE);
    return 0;
}

} // namespace kv::netshare
