/*
 * Changes a privilege of the process token and grants a file's access to the Users group, catching
 * the HRESULT that the advapi wrappers throw so the noexcept functions return false instead.
 * BuildUsersGrant builds a new access list from an old descriptor: the entries that are not
 * inherited, one allowed entry for the given identifier, then the inherited entries, with any
 * earlier entries for that identifier left out. GrantAccess reads a file's list, passes it through
 * BuildUsersGrant and writes it back.
 */
#include "support/security.h"

#include "support/unique_handle.h"

#include <cstring>

namespace vt {
namespace {

constexpr BYTE inherited_ace_flag = INHERITED_ACE; // 0x10

// The identifier stored right after an entry's header and mask.
PSID sid_of(void* ace) {
    return &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
}

// Copies entries [first, last) of `from` to the end of `to`, leaving out those for `skip`.
void copy_entries(PACL from, DWORD first, DWORD last, PACL to, PSID skip) {
    for (DWORD i = first; i < last; ++i) {
        void* ace = nullptr;
        advapi::GetAce(from, i, &ace);
        // Earlier entries for the identifier are dropped so that the single new entry replaces
        // them.
        if (advapi::EqualSid(sid_of(ace), skip)) {
            continue;
        }
        // MAXDWORD appends, so copied entries keep their order.
        advapi::AddAce(to, ACL_REVISION, MAXDWORD, ace, static_cast<ACE_HEADER*>(ace)->AceSize);
    }
}

} // namespace

// The first adjustment switches the privilege off and returns its earlier attributes; the second
// writes them back with only the enabled bit changed.
bool SetPrivilege(const wchar_t* name, bool enable) noexcept {
    try {
        unique_kernel token;
        advapi::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY,
                                 token.put());
        LUID luid{};
        advapi::LookupPrivilegeValueW(nullptr, name, &luid);
        TOKEN_PRIVILEGES request{};
        request.PrivilegeCount = 1;
        request.Privileges[0].Luid = luid;
        request.Privileges[0].Attributes = 0;
        TOKEN_PRIVILEGES previous{};
        DWORD previous_size = sizeof previous;
        advapi::AdjustTokenPrivileges(token.get(), FALSE, &request, sizeof request, &previous,
                                      &previous_size);
        // When the privilege was already off, the first call reports no earlier state, so the
        // count and identifier are filled in again.
        previous.PrivilegeCount = 1;
        previous.Privileges[0].Luid = luid;
        if (enable) {
            previous.Privileges[0].Attributes |= SE_PRIVILEGE_ENABLED;
        } else {
            previous.Privileges[0].Attributes &= ~static_cast<DWORD>(SE_PRIVILEGE_ENABLED);
        }
        advapi::AdjustTokenPrivileges(token.get(), FALSE, &previous, previous_size, nullptr,
                                      nullptr);
        return true;
    } catch (HRESULT) {
        return false;
    }
}

GrantedDescriptor BuildUsersGrant(PSECURITY_DESCRIPTOR old_descriptor, PSID users, DWORD mask) {
    BOOL present = FALSE, defaulted = FALSE;
    PACL old_acl = nullptr;
    advapi::GetSecurityDescriptorDacl(old_descriptor, &present, &old_acl, &defaulted);
    // Starting with no entries and a bare header size makes an absent or null list copy nothing.
    ACL_SIZE_INFORMATION info{0, sizeof(ACL), 0};
    if (present && old_acl != nullptr) {
        advapi::GetAclInformation(old_acl, &info, sizeof info, AclSizeInformation);
    } else {
        // A null list is handled like no list: the result then holds only the new entry.
        old_acl = nullptr; // no list, or a null one that grants everything
    }

    // An allowed entry is 8 bytes of header and mask plus the identifier; a 16-byte identifier
    // adds 24 bytes to those in use.
    const DWORD size = info.AclBytesInUse + advapi::GetLengthSid(users) + 8;
    GrantedDescriptor granted{advapi::Buffer(size), advapi::Buffer(SECURITY_DESCRIPTOR_MIN_LENGTH)};
    auto* new_acl = static_cast<PACL>(granted.acl.get());
    advapi::InitializeAcl(new_acl, size, ACL_REVISION);

    // Keeps explicit entries before inherited ones: the new entry goes before the first inherited
    // entry, or at the end when there is none.
    DWORD first_inherited = info.AceCount;
    for (DWORD i = 0; i < info.AceCount; ++i) {
        void* ace = nullptr;
        advapi::GetAce(old_acl, i, &ace);
        if ((static_cast<ACE_HEADER*>(ace)->AceFlags & inherited_ace_flag) != 0) {
            first_inherited = i;
            break;
        }
    }
    copy_entries(old_acl, 0, first_inherited, new_acl, users);
    advapi::AddAccessAllowedAce(new_acl, mask, users);
    copy_entries(old_acl, first_inherited, info.AceCount, new_acl, users);

    PSECURITY_DESCRIPTOR descriptor = granted.descriptor.get();
    advapi::InitializeSecurityDescriptor(descriptor, SECURITY_DESCRIPTOR_REVISION);
    // The descriptor points into granted.acl, so the two buffers are kept and used together.
    advapi::SetSecurityDescriptorDacl(descriptor, TRUE, new_acl, FALSE);

    // The inheritance state carries over, each flag on its own: a list that is
    // both protected and auto-inherited (inheritance switched off on a list that
    // had taken part in it) stays protected. Without the control functions it is
    // skipped.
    try {
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        advapi::GetSecurityDescriptorControl(old_descriptor, &control, &revision);
        if ((control & SE_DACL_AUTO_INHERITED) != 0) {
            advapi::SetSecurityDescriptorControl(descriptor,
                                                 SE_DACL_AUTO_INHERIT_REQ | SE_DACL_AUTO_INHERITED,
                                                 SE_DACL_AUTO_INHERIT_REQ | SE_DACL_AUTO_INHERITED);
        }
        if ((control & SE_DACL_PROTECTED) != 0) {
            advapi::SetSecurityDescriptorControl(descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
        }
    } catch (HRESULT hr) {
        // Any other failure reaches the caller; GrantAccess then returns false.
        if (hr != E_NOTIMPL) {
            throw;
        }
    }
    return granted;
}

bool GrantAccess(const std::wstring& path, DWORD mask) noexcept {
    try {
        const WellKnownSid users(WellKnownSid::Users);
        DWORD needed = 0;
        // Sizes the descriptor first, then reads it into a buffer of that size.
        advapi::GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
        advapi::Buffer old_descriptor(needed);
        advapi::GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, old_descriptor.get(),
                                 needed, &needed);
        const GrantedDescriptor granted = BuildUsersGrant(old_descriptor.get(), users.get(), mask);
        advapi::SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, granted.descriptor.get());
        return true;
    } catch (HRESULT) {
        return false;
    }
}

bool IsUserAdmin() noexcept {
    try {
        const WellKnownSid administrators(WellKnownSid::Administrators);
        BOOL member = FALSE;
        // A null token checks the calling thread's own token; a group present there only for deny
        // checks counts as no membership.
        advapi::CheckTokenMembership(nullptr, administrators.get(), &member);
        return member != FALSE;
    } catch (HRESULT) {
        return false;
    }
}

advapi::Buffer SingleAceDacl(PSID sid, DWORD mask) {
    // 8 bytes of list header plus 8 of entry header and mask; a 16-byte identifier makes 32 bytes.
    const DWORD size = advapi::GetLengthSid(sid) + 16;
    advapi::Buffer list(size);
    advapi::InitializeAcl(static_cast<PACL>(list.get()), size, ACL_REVISION);
    advapi::AddAccessAllowedAce(static_cast<PACL>(list.get()), mask, sid);
    return list;
}

} // namespace vt
