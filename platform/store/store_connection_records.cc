// The record kinds of StoreConnection: tiles, properties and objects.

#include <limits>
#include <string>

#include "platform/store/sqlite_database.h"
#include "platform/store/store_connection.h"
#include "platform/store/store_error.h"

namespace platform {
namespace {

// How a property value is kept: the kind names the one typed column that holds it.
enum PropertyKind : int64_t { kBoolean = 1, kInteger = 2, kReal = 3, kText = 4 };

// A 32-bit field read from disk, checked: a value out of range marks a damaged row, which is
// left out rather than trusted.
bool ReadInt32(const SQLiteStatement& statement, int column, int32_t* out) {
  // Reads the value first and checks NULL after, so a NULL column is refused whatever int64Column
  // answered for it.
  int64_t value = statement.int64Column(column);
  if (statement.isNull(column) || value < std::numeric_limits<int32_t>::min() ||
      value > std::numeric_limits<int32_t>::max()) {
    return false;
  }
  *out = static_cast<int32_t>(value);
  return true;
}

// Any other value is refused before any SQL runs.
bool IsStorableProperty(const Value& value) {
  return value.isBool() || value.isNumber() || value.isString();
}

// Binds kind and the three value columns from first on, for a storable value.
void BindPropertyValue(SQLiteStatement& statement, int first, const Value& value) {
  // All three value columns start out NULL, so changing a property from one kind to another leaves
  // no old value behind; only the column the kind names is then filled.
  for (int column = first + 1; column <= first + 3; ++column) statement.bindNull(column);
  switch (value.type()) {
    case Value::Type::Bool:
      // Booleans share the integer column as 0 or 1 and are told apart from integers only by their
      // kind.
      statement.bind(first, int64_t{kBoolean});
      statement.bind(first + 1, int64_t{value.boolValue() ? 1 : 0});
      return;
    case Value::Type::Int:
      statement.bind(first, int64_t{kInteger});
      statement.bind(first + 1, value.intValue());
      return;
    case Value::Type::Double:
      statement.bind(first, int64_t{kReal});
      statement.bind(first + 2, value.doubleValue());
      return;
    case Value::Type::String:
      statement.bind(first, int64_t{kText});
      statement.bind(first + 3, std::string_view(*value.asString()));
      return;
    default:
      return;
  }
}

// The value of a property row from kind on; nullopt for a row that does not hold what its kind
// says.
std::optional<Value> ReadPropertyValue(const SQLiteStatement& statement, int kind) {
  // The columns run from kind onward: kind, then integer, real and text value; fetchProperties
  // passes kind 3, so these are columns 4, 5 and 6.
  switch (statement.int64Column(kind)) {
    case kBoolean:
      // A kind whose value column is NULL counts as damaged, and the row is dropped.
      if (statement.isNull(kind + 1)) return std::nullopt;
      return Value(statement.int64Column(kind + 1) != 0);
    case kInteger:
      if (statement.isNull(kind + 1)) return std::nullopt;
      return Value(statement.int64Column(kind + 1));
    case kReal:
      if (statement.isNull(kind + 2)) return std::nullopt;
      return Value(statement.doubleColumn(kind + 2));
    case kText:
      if (statement.isNull(kind + 3)) return std::nullopt;
      return Value(statement.textColumn(kind + 3));
    // An unknown kind also drops the row.
    default:
      return std::nullopt;
  }
}

Error UnsupportedValue() {
  return Error::withDescription(kStoreErrorDomain, kStoreErrorUnsupportedValue,
                                "A store property holds only Booleans, numbers and texts");
}

void BindTileFields(SQLiteStatement& statement, const CachedTileRecord& record) {
  // Fields bind from ?2 onward and leave ?1 for the id, so one binder serves both the insert,
  // which never binds ?1, and updateTile's WHERE id = ?1.
  statement.bind(2, int64_t{record.type});
  statement.bind(3, int64_t{record.zoom});
  statement.bind(4, int64_t{record.xCoord});
  statement.bind(5, int64_t{record.yCoord});
  // touched is stored as seconds since 1970 and read back the same way in fetchTiles.
  statement.bind(6, record.touched.timeIntervalSince1970());
  statement.bind(7, record.validationTime);
  statement.bind(8, int64_t{record.perTileEpoch});
  statement.bind(9, int64_t{record.serverPerTileEpoch});
  // A tile without a known size stores NULL, which fetchTiles reads back as an empty size.
  if (record.size) {
    statement.bind(10, *record.size);
  } else {
    statement.bindNull(10);
  }
}

// Uses the same parameter layout as tiles: ?1 is left for the id and the fields start at ?2.
void BindObjectFields(SQLiteStatement& statement, const CachedObjectRecord& record) {
  statement.bind(2, int64_t{record.type});
  statement.bind(3, std::string_view(record.name));
  statement.bind(4, int64_t{record.version});
  statement.bind(5, record.updatedDate.timeIntervalSince1970());
}

// Runs a query of one bound type and collects the rows read gives (rows it refuses are left
// out).
template <typename Record, typename Read>
std::optional<std::vector<Record>> FetchByType(SQLiteDatabase* db, const char* sql, int32_t type,
                                               std::optional<Error>* error, Read read) {
  // A null database means database() already failed and wrote its error.
  if (!db) return std::nullopt;
  std::optional<SQLiteStatement> statement = db->prepare(sql, error);
  if (!statement) return std::nullopt;
  statement->bind(1, int64_t{type});
  std::vector<Record> records;
  // step answers false both at the end of the rows and on failure; the error check after the loop
  // tells the two apart.
  while (statement->step()) {
    Record record;
    // Rejected rows are left out silently, and the caller gets the rest.
    if (read(*statement, &record)) records.push_back(std::move(record));
  }
  if (statement->error()) {
    if (error) *error = statement->error();
    return std::nullopt;
  }
  return records;
}

}  // namespace

std::optional<std::vector<CachedTileRecord>> StoreConnection::fetchTiles(
    int32_t type, std::optional<Error>* error) {
  return FetchByType<CachedTileRecord>(
      database(error),
      "SELECT id, type, zoom, xCoord, yCoord, touched, validationTime, perTileEpoch,"
      " serverPerTileEpoch, size FROM CachedTile WHERE type = ?1 ORDER BY touched DESC",
      type, error, [](const SQLiteStatement& row, CachedTileRecord* record) {
        // The id and the unchecked columns are filled before the range checks; a row that fails
        // any check is dropped whole, along with its partial record.
        record->id = row.int64Column(0);
        record->touched = Date(row.doubleColumn(5));
        record->validationTime = row.int64Column(6);
        if (!row.isNull(9)) record->size = row.int64Column(9);
        // The checks run in order and stop at the first failure.
        return ReadInt32(row, 1, &record->type) && ReadInt32(row, 2, &record->zoom) &&
               ReadInt32(row, 3, &record->xCoord) && ReadInt32(row, 4, &record->yCoord) &&
               ReadInt32(row, 7, &record->perTileEpoch) &&
               ReadInt32(row, 8, &record->serverPerTileEpoch);
      });
}

std::optional<std::vector<int64_t>> StoreConnection::fetchTileIDsExceptTypes(
    const std::set<int32_t>& keptTypes, std::optional<Error>* error) {
  SQLiteDatabase* db = database(error);
  if (!db) return std::nullopt;
  // One placeholder per kept type: the types go in as bound values, never as text.
  std::string sql = "SELECT id FROM CachedTile";
  // Kept types {3, 7} build SELECT id FROM CachedTile WHERE type NOT IN (?1, ?2); an empty set
  // leaves out WHERE and so selects every tile.
  for (size_t index = 1; index <= keptTypes.size(); ++index) {
    sql += index == 1 ? " WHERE type NOT IN (?" : ", ?";
    sql += std::to_string(index);
  }
  if (!keptTypes.empty()) sql += ")";
  std::optional<SQLiteStatement> statement = db->prepare(sql, error);
  if (!statement) return std::nullopt;
  int index = 1;
  // std::set iterates in ascending order without duplicates, so the nth bound value meets
  // placeholder ?n as numbered above.
  for (int32_t type : keptTypes) statement->bind(index++, int64_t{type});
  std::vector<int64_t> ids;
  while (statement->step()) ids.push_back(statement->int64Column(0));
  if (statement->error()) {
    if (error) *error = statement->error();
    return std::nullopt;
  }
  return ids;
}

std::optional<int64_t> StoreConnection::insertTile(const CachedTileRecord& record,
                                                   std::optional<Error>* error) {
  // ?1 is never bound because the id is given as NULL, letting SQLite assign it; on a conflict the
  // existing row keeps its id, only the changeable fields are overwritten, and RETURNING answers
  // that id.
  return insertWithBlob(
      Kind::Tile,
      "INSERT INTO CachedTile (id, type, zoom, xCoord, yCoord, touched, validationTime,"
      " perTileEpoch, serverPerTileEpoch, size) VALUES (NULL, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"
      " ON CONFLICT (type, zoom, xCoord, yCoord) DO UPDATE SET touched = excluded.touched,"
      " validationTime = excluded.validationTime, perTileEpoch = excluded.perTileEpoch,"
      " serverPerTileEpoch = excluded.serverPerTileEpoch, size = excluded.size RETURNING id",
      [&record](SQLiteStatement& statement) { BindTileFields(statement, record); }, error);
}

std::optional<Error> StoreConnection::updateTile(const CachedTileRecord& record) {
  return changeOne(
      "UPDATE CachedTile SET type = ?2, zoom = ?3, xCoord = ?4, yCoord = ?5, touched = ?6,"
      " validationTime = ?7, perTileEpoch = ?8, serverPerTileEpoch = ?9, size = ?10"
      " WHERE id = ?1",
      [&record](SQLiteStatement& statement) {
        statement.bind(1, record.id);
        BindTileFields(statement, record);
      });
}

std::optional<std::vector<CachePropertyRecord>> StoreConnection::fetchProperties(
    int32_t type, std::optional<Error>* error) {
  return FetchByType<CachePropertyRecord>(
      database(error),
      "SELECT id, type, name, kind, integerValue, realValue, textValue FROM CacheProperty"
      " WHERE type = ?1 ORDER BY id",
      type, error, [](const SQLiteStatement& row, CachePropertyRecord* record) {
        record->id = row.int64Column(0);
        record->name = row.textColumn(2);
        std::optional<Value> value = ReadPropertyValue(row, 3);
        // A value that does not match its kind drops the property.
        if (!value) return false;
        record->value = std::move(*value);
        return ReadInt32(row, 1, &record->type);
      });
}

std::optional<int64_t> StoreConnection::insertProperty(const CachePropertyRecord& record,
                                                       std::optional<Error>* error) {
  // The failure starts as unsupported and is replaced by the insert's own result only when the
  // value is storable.
  std::optional<Error> failure = UnsupportedValue();
  if (IsStorableProperty(record.value)) {
    failure = changeOne(
        "INSERT INTO CacheProperty (type, name, kind, integerValue, realValue, textValue)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        [&record](SQLiteStatement& statement) {
          statement.bind(1, int64_t{record.type});
          statement.bind(2, std::string_view(record.name));
          BindPropertyValue(statement, 3, record.value);
        });
  }
  if (failure) {
    if (error) *error = std::move(failure);
    return std::nullopt;
  }
  // Reached only after changeOne succeeded, so database_ is set and its last inserted row is this
  // property.
  return database_->lastInsertRowID();
}

std::optional<Error> StoreConnection::updateProperty(int64_t propertyID, const Value& value) {
  // Checked before changeOne, so an unsupported value opens no transaction.
  if (!IsStorableProperty(value)) return UnsupportedValue();
  return changeOne(
      "UPDATE CacheProperty SET kind = ?2, integerValue = ?3, realValue = ?4, textValue = ?5"
      " WHERE id = ?1",
      [&](SQLiteStatement& statement) {
        statement.bind(1, propertyID);
        BindPropertyValue(statement, 2, value);
      });
}

std::optional<Error> StoreConnection::deleteProperty(int64_t propertyID) {
  // An unknown id answers kStoreErrorNoRecord through changeOne.
  return changeOne("DELETE FROM CacheProperty WHERE id = ?1",
                   [propertyID](SQLiteStatement& statement) { statement.bind(1, propertyID); });
}

std::optional<std::vector<CachedObjectRecord>> StoreConnection::fetchObjects(
    int32_t type, std::optional<Error>* error) {
  return FetchByType<CachedObjectRecord>(
      database(error),
      "SELECT id, type, name, version, updatedDate FROM CachedObject WHERE type = ?1"
      " ORDER BY updatedDate DESC",
      type, error, [](const SQLiteStatement& row, CachedObjectRecord* record) {
        record->id = row.int64Column(0);
        record->name = row.textColumn(2);
        record->updatedDate = Date(row.doubleColumn(4));
        return ReadInt32(row, 1, &record->type) && ReadInt32(row, 3, &record->version);
      });
}

std::optional<int64_t> StoreConnection::insertObject(const CachedObjectRecord& record,
                                                     std::optional<Error>* error) {
  // As for tiles, ?1 stays unbound, and a conflict on type and name keeps the existing id while
  // overwriting the version and date.
  return insertWithBlob(
      Kind::Object,
      "INSERT INTO CachedObject (id, type, name, version, updatedDate)"
      " VALUES (NULL, ?2, ?3, ?4, ?5) ON CONFLICT (type, name) DO UPDATE SET"
      " version = excluded.version, updatedDate = excluded.updatedDate RETURNING id",
      [&record](SQLiteStatement& statement) { BindObjectFields(statement, record); }, error);
}

std::optional<Error> StoreConnection::updateObject(const CachedObjectRecord& record) {
  return changeOne(
      "UPDATE CachedObject SET type = ?2, name = ?3, version = ?4, updatedDate = ?5"
      " WHERE id = ?1",
      [&record](SQLiteStatement& statement) {
        statement.bind(1, record.id);
        BindObjectFields(statement, record);
      });
}

}  // namespace platform
