#pragma once

namespace ZandrivelCore {

class CMapDataBase;
class CMemoryMapDataBase;
class InputStream;
class OutputStream;
struct FindParam;

// Writes a ZRMS stream: the header with the data base's numbers, names and the
// layers the parameters' layer patterns choose, then the objects a find with
// the parameters (without its time-out) gives, each in the degree form.
// Objects that cannot be written so (arrays, objects without a projection)
// are left out. Failures of the find and of the stream pass out.
void WriteZrms(CMapDataBase& dataBase, OutputStream& stream, const FindParam& param);
// Reads a ZRMS stream into the data base under its shared record's lock.
// Into an empty data base the header's numbers and names are taken and the
// objects keep their identifiers; into one with objects they get new ones.
// Every object is inserted merging. A failure passes out with everything read
// before it kept: a wrong magic Result::Corrupt, a version outside 2 to 4
// Result::Unimplemented, no projection Result::NoProjection, and the record
// reader's failures.
void ReadZrms(CMemoryMapDataBase& dataBase, InputStream& stream);

} // namespace ZandrivelCore
