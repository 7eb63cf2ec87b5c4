#pragma once
// The box office's sale schema: migrations of the server's list (see ZEKSchema.cpp).
namespace zek {

// Seat codes unique within a node (a seat is named by its code alone in several calls),
// seat look-up indexes, and the English names and sale telephone that tickets print.
extern const char* const kZEKSeatCodeSchemaSql;

// Section groups, sale classes with their levels and privileges, product and reserve
// privileges, orders with their price-level, payment and client rows, tickets, ticket
// faces, pay modes, sale-point money, maximum ticket counts, object properties, code
// sequences, and the _SHOW views the windows read.
extern const char* const kZEKSaleSchemaSql;

// Places taken out of use stay listed for old products but are offered no more.
extern const char* const kZEKPlaceValidSchemaSql;

// The member classes of an owner, which sale-class privileges may name.
extern const char* const kZEKMemberClassSchemaSql;

}  // namespace zek
