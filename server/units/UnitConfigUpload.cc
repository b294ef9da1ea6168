/*
 * Sends a configuration upload to whichever implementation is installed in one atomic pointer, and
 * answers with a result code of its own while that pointer is null.
 */
#include "server/units/UnitConfigUpload.h"

#include <atomic>

#include "server/db/UnitCollectionStore.h"
#include "server/units/UnitKey.h"

namespace {
std::atomic<IUnitConfigUpload*> g_upload{nullptr};
constexpr uint32_t kCreateUploadFileFailed = 0x80003B02u;
}  // namespace

IUnitConfigUpload* IUnitConfigUpload::GetInstance()
{
    return g_upload.load();
}

void IUnitConfigUpload::SetInstance(IUnitConfigUpload* upload)
{
    g_upload.store(upload);
}

CResult UploadUnitConfigFile(const std::string& macKey)
{
    // Loaded once, so the test and the call use the same object.
    if (IUnitConfigUpload* upload = IUnitConfigUpload::GetInstance())
        return upload->UploadUnitConfigFile(macKey);
    CUnitCollectionStore* store = CUnitCollectionStore::Instance();
    CUnitCollectionRecord row;
    if (store == nullptr || !store->FindUnit(macKey, row))
        return kUnknownMacAddress;
    return kCreateUploadFileFailed;
}
