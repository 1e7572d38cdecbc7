/*
 * Reads a CSV file for the import wizard, either its first record alone or its lines as
 * candidates, and logs a start and a result line around each run. Both entry points do their work
 * inside Guarded, which turns a file error or exhausted memory thrown by that work into a result
 * code. The candidate list is emptied when its reading fails, so the caller sees either a finished
 * list or none.
 */
#include "IFDLL/csv_import.h"

#include <new>

#include "IFDLL/csv_file.h"
#include "IFDLL/dump_log.h"
#include "platform/winerror/winerror.h"

namespace yarnstok {

namespace {

template <class Work> uint32_t Guarded(Work&& work) {
    try {
        return work();
    } catch (const kv::winerror::FileError& e) {
        return e.code();
    } catch (const std::bad_alloc&) {
        return ABIF_ERR_NO_MEMORY;
    }
}

} // namespace

uint32_t ReadCsvFirstLine(const std::string& path, std::vector<std::u16string>& fields) {
    DumpLog().Info(CDumpLog::kImport, "ReadCsvFirstLine: Start\n");
    const uint32_t result = Guarded([&]() -> uint32_t {
        fields.clear();
        CCSVFile file;
        if (const uint32_t opened = file.OpenForReading(path); opened != ABIF_OK)
            return opened;
        const int32_t n = file.ReadRecord(fields);
        if (n == CCSVFile::kNoMemory)
            return ABIF_ERR_NO_MEMORY;
        // A quoted field that is never closed also gives a negative count, so such a file succeeds
        // without fields.
        if (n < 0)
            fields.clear();
        return ABIF_OK;
    });
    DumpLog().Result(result == 0, CDumpLog::kImport, "ReadCsvFirstLine: (0x%x)\n", result);
    return result;
}

uint32_t ReadCsvAll(const std::string& path, int32_t target, CCsvCandidates& candidates,
                    const CsvColumnMap& map, bool skip_first,
                    const std::function<std::time_t()>& now) {
    DumpLog().Info(CDumpLog::kImport, "ReadCsvAll: Start\n");
    const uint32_t result =
        Guarded([&] { return candidates.Read(path, target, map, skip_first, now()); });
    if (result != ABIF_OK)
        candidates.Clear(); // nothing half read is offered
    DumpLog().Result(result == 0, CDumpLog::kImport, "ReadCsvAll: (0x%x)\n", result);
    return result;
}

} // namespace yarnstok
