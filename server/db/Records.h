/*
 * Holds one plain struct per table, each with an Exchange method that lists the table's columns. A
 * CFieldExchange walks that list once per pass, and its operation decides whether the pass names
 * the columns, reads them, binds them or collects them for a comparison. Names and values thus
 * come from one sequence of calls and match by position. A field left out of Exchange is neither
 * read, written nor compared. CRecordsetOf inherits from such a struct, so the struct's fields
 * become the current row of the query.
 */
#pragma once

#include <cstdint>
#include <string>

#include "server/db/RecordSet.h"

// One row of each table: the columns in their exchange order, members named
// after the columns. Integers are 32-bit signed, yes/no columns 0 or 1.

struct CMibVersionRecord {  // MIB_VERSION
    int32_t m_MIB_VERSION_ID = 0;
    std::string m_MIB_DESCRIPTION;

    // Not const, because a load assigns the fields through the same calls that a write reads them
    // with. SameStoredRow therefore takes its two records by value and runs Exchange on the
    // copies.
    void Exchange(CFieldExchange& fx) {
        fx.Long("MIB_VERSION_ID", m_MIB_VERSION_ID);
        fx.Text("MIB_DESCRIPTION", m_MIB_DESCRIPTION);
    }
};

struct CProductIdentityRecord {  // PRODUCT_IDENTITY
    int32_t m_PRODUCT_ID = 0;
    std::string m_PRODUCT_NAME;
    std::string m_PRODUCT_DESCRIPTION;
    std::string m_PRODUCT_COMPANY_NAME;
    std::string m_PRODUCT_MODELE_NAME;
    int32_t m_PRODUCT_Type = 0;

    void Exchange(CFieldExchange& fx) {
        fx.Long("PRODUCT_ID", m_PRODUCT_ID);
        fx.Text("PRODUCT_NAME", m_PRODUCT_NAME);
        fx.Text("PRODUCT_DESCRIPTION", m_PRODUCT_DESCRIPTION);
        fx.Text("PRODUCT_COMPANY_NAME", m_PRODUCT_COMPANY_NAME);
        fx.Text("PRODUCT_MODELE_NAME", m_PRODUCT_MODELE_NAME);
        // Skips compares column names with ==, so a caller that names this column must write the
        // same mixed case.
        fx.Long("PRODUCT_Type", m_PRODUCT_Type);
    }
};

// One version can have several rows, so MIB_VERSION_ID alone does not identify a row; a filter on
// it selects all exclusions of that version.
struct CMibVersionExcludeOidRecord {  // MIB_VERSION_EXCLUDE_OID
    int32_t m_MIB_VERSION_ID = 0;
    int32_t m_MIB_EXCLUDE_OID_ID = 0;
    std::string m_MIB_EXCLUDE_OID;

    void Exchange(CFieldExchange& fx) {
        fx.Long("MIB_VERSION_ID", m_MIB_VERSION_ID);
        fx.Long("MIB_EXCLUDE_OID_ID", m_MIB_EXCLUDE_OID_ID);
        fx.Text("MIB_EXCLUDE_OID", m_MIB_EXCLUDE_OID);
    }
};

// Links a version to a module by ids alone; the module's names are in the CMibModuleRecord with
// the same MIB_MODULE_ID.
struct CMibVersionModuleRecord {  // MIB_VERSION_MODULE
    int32_t m_MIB_VERSION_ID = 0;
    int32_t m_MIB_MODULE_ID = 0;

    void Exchange(CFieldExchange& fx) {
        fx.Long("MIB_VERSION_ID", m_MIB_VERSION_ID);
        fx.Long("MIB_MODULE_ID", m_MIB_MODULE_ID);
    }
};

struct CMibModuleRecord {  // MIB_MODULE
    int32_t m_MIB_MODULE_ID = 0;
    std::string m_MODULE_NAME;
    std::string m_MODULE_LOCAL_NAME;
    int32_t m_MODULE_SAVE = 0;

    void Exchange(CFieldExchange& fx) {
        fx.Long("MIB_MODULE_ID", m_MIB_MODULE_ID);
        fx.Text("MODULE_NAME", m_MODULE_NAME);
        fx.Text("MODULE_LOCAL_NAME", m_MODULE_LOCAL_NAME);
        // The member is an int32_t like those passed to Long, so the compiler would accept either
        // call; only the choice of Bool marks the column as yes/no.
        fx.Bool("MODULE_SAVE", m_MODULE_SAVE);
    }
};

// Holds one pair per row: a unit 12 with SNMP version ids 1 and 3 takes the two rows (12, 1) and
// (12, 3).
struct CUnitIdentitySnmpVersionRecord {  // UNIT_IDENTITY_SNMP_VERSION
    int32_t m_UNIT_ID = 0;
    int32_t m_SNMP_VERSION_ID = 0;

    void Exchange(CFieldExchange& fx) {
        fx.Long("UNIT_ID", m_UNIT_ID);
        fx.Long("SNMP_VERSION_ID", m_SNMP_VERSION_ID);
    }
};

// Points to rows of other tables through MIB_VERSION_ID, PRODUCT_ID and SNMP_PREF_ID. Exchange
// moves the plain numbers and does not check that those rows exist, so code that follows an id
// must be ready to find nothing.
struct CUnitIdentityRecord {  // UNIT_IDENTITY
    int32_t m_UNIT_ID = 0;
    int32_t m_MIB_VERSION_ID = 0;
    int32_t m_PRODUCT_ID = 0;
    int32_t m_SNMP_PREF_ID = 0;
    std::string m_UNIT_DESCRIPTION;
    std::string m_UNIT_DEFAULT_NAME_CONFIG_FILE;
    int32_t m_UNIT_FORMAT_CONFIG_FILE = 0;
    int32_t m_UNIT_SUPPORTED = 0;

    void Exchange(CFieldExchange& fx) {
        fx.Long("UNIT_ID", m_UNIT_ID);
        fx.Long("MIB_VERSION_ID", m_MIB_VERSION_ID);
        fx.Long("PRODUCT_ID", m_PRODUCT_ID);
        fx.Long("SNMP_PREF_ID", m_SNMP_PREF_ID);
        fx.Text("UNIT_DESCRIPTION", m_UNIT_DESCRIPTION);
        fx.Text("UNIT_DEFAULT_NAME_CONFIG_FILE", m_UNIT_DEFAULT_NAME_CONFIG_FILE);
        fx.Long("UNIT_FORMAT_CONFIG_FILE", m_UNIT_FORMAT_CONFIG_FILE);
        fx.Bool("UNIT_SUPPORTED", m_UNIT_SUPPORTED);
    }
};

// The community name and the two passwords are in clear in these fields and in protected form in
// the table, so a copy or a dump of this record holds clear text.
struct CSnmpPrefRecord {  // SNMP_PREF_GENERAL
    int32_t m_SNMP_PREF_ID = 0;
    int32_t m_REMOTE_PORT = 0;
    int32_t m_SNMP_VERSION = 0;
    int32_t m_TIMEOUT = 0;
    int32_t m_RETRIES = 0;
    std::string m_COMMUNITY_NAME;
    int32_t m_MAX_REPETITION = 0;
    int32_t m_NON_REPETEARS = 0;
    std::string m_SECURITY_NAME;
    std::string m_CONTEXT_NAME;
    int32_t m_AUTH_PROTOCOL = 0;
    std::string m_AUTH_PASSWORD;
    int32_t m_PRIV_PROTOCOL = 0;
    std::string m_PRIV_PASSWORD;
    int32_t m_SECURITY_LEVEL = 0;
    // The secrets of the stored row that could not be read (no column).
    fw::protect::UnreadableSecrets m_unreadable;

    void Exchange(CFieldExchange& fx) {
        fx.Long("SNMP_PREF_ID", m_SNMP_PREF_ID);
        fx.Long("REMOTE_PORT", m_REMOTE_PORT);
        fx.Long("SNMP_VERSION", m_SNMP_VERSION);
        fx.Long("TIMEOUT", m_TIMEOUT);
        fx.Long("RETRIES", m_RETRIES);
        // The three Secret calls share m_unreadable. If, say, AUTH_PASSWORD cannot be revealed on
        // load, its field is empty and the stored text is kept there; a later write with the field
        // still empty puts that text back, while a new password replaces it. Code that loads a
        // row, changes it and writes it must carry m_unreadable along, or the stored secret is
        // lost.
        fx.Secret("COMMUNITY_NAME", m_COMMUNITY_NAME, m_unreadable);
        fx.Long("MAX_REPETITION", m_MAX_REPETITION);
        fx.Long("NON_REPETEARS", m_NON_REPETEARS);
        fx.Text("SECURITY_NAME", m_SECURITY_NAME);
        fx.Text("CONTEXT_NAME", m_CONTEXT_NAME);
        fx.Long("AUTH_PROTOCOL", m_AUTH_PROTOCOL);
        fx.Secret("AUTH_PASSWORD", m_AUTH_PASSWORD, m_unreadable);
        fx.Long("PRIV_PROTOCOL", m_PRIV_PROTOCOL);
        fx.Secret("PRIV_PASSWORD", m_PRIV_PASSWORD, m_unreadable);
        fx.Long("SECURITY_LEVEL", m_SECURITY_LEVEL);
    }
};

// The id names the enumeration, not the row: enumeration 4 with the values 1 and 2 takes two rows,
// and ENUM_VALUE tells them apart.
struct CSnmpAbstractionEnumerationRecord {  // SNMP_ABSTRACTION_ENUMERATION
    int32_t m_SNMP_ABSTRACTION_ENUMERATION_ID = 0;
    int32_t m_ENUM_VALUE = 0;
    std::string m_ENUM_STRING;

    void Exchange(CFieldExchange& fx) {
        fx.Long("SNMP_ABSTRACTION_ENUMERATION_ID", m_SNMP_ABSTRACTION_ENUMERATION_ID);
        fx.Long("ENUM_VALUE", m_ENUM_VALUE);
        fx.Text("ENUM_STRING", m_ENUM_STRING);
    }
};

struct CSnmpAbstractionGroupUnitRecord {  // SNMP_ABSTRACTION_GROUP_UNIT
    int32_t m_SNMP_ABSTRACTION_GROUP_ID = 0;
    int32_t m_UNIT_ID = 0;

    void Exchange(CFieldExchange& fx) {
        fx.Long("SNMP_ABSTRACTION_GROUP_ID", m_SNMP_ABSTRACTION_GROUP_ID);
        fx.Long("UNIT_ID", m_UNIT_ID);
    }
};

struct CSnmpAbstractionItemRecord {  // SNMP_ABSTRACTION_ITEM
    int32_t m_SNMP_ABSTRACTION_ITEM_ID = 0;
    std::string m_NAME;
    std::string m_DISPLAY_NAME;
    uint8_t m_TYPE = 0;

    void Exchange(CFieldExchange& fx) {
        fx.Long("SNMP_ABSTRACTION_ITEM_ID", m_SNMP_ABSTRACTION_ITEM_ID);
        fx.Text("NAME", m_NAME);
        fx.Text("DISPLAY_NAME", m_DISPLAY_NAME);
        // Byte takes a uint8_t reference, which an int32_t member cannot bind to, so the member
        // type and the call must change together. The TYPE column of SNMP_ABSTRACTION_OID is an
        // int32_t exchanged by Long.
        fx.Byte("TYPE", m_TYPE);
    }
};

struct CSnmpAbstractionOidRecord {  // SNMP_ABSTRACTION_OID
    int32_t m_SNMP_ABSTRACTION_GROUP_ID = 0;
    int32_t m_SNMP_ABSTRACTION_SUB_ITEM_ID = 0;
    std::string m_OID;
    int32_t m_TYPE = 0;
    std::string m_VALUE;
    int32_t m_USE_VALUE = 0;
    int32_t m_ID_ENUMERATION = 0;

    void Exchange(CFieldExchange& fx) {
        fx.Long("SNMP_ABSTRACTION_GROUP_ID", m_SNMP_ABSTRACTION_GROUP_ID);
        fx.Long("SNMP_ABSTRACTION_SUB_ITEM_ID", m_SNMP_ABSTRACTION_SUB_ITEM_ID);
        fx.Text("OID", m_OID);
        fx.Long("TYPE", m_TYPE);
        fx.Text("VALUE", m_VALUE);
        // VALUE is moved whether this flag is 0 or 1, so a filled VALUE says nothing about the
        // flag.
        fx.Bool("USE_VALUE", m_USE_VALUE);
        fx.Long("ID_ENUMERATION", m_ID_ENUMERATION);
    }
};

// ORDER is a number, so sub-items sort 1, 2, ..., 10 and not as texts.
struct CSnmpAbstractionSubItemRecord {  // SNMP_ABSTRACTION_SUB_ITEM
    int32_t m_SNMP_ABSTRACTION_SUB_ITEM_ID = 0;
    // The item this sub-item belongs to; several sub-items can carry the same id.
    int32_t m_SNMP_ABSTRACTION_ITEM_ID = 0;
    std::string m_NAME;
    std::string m_DISPLAY_NAME;
    int32_t m_ORDER = 0;

    void Exchange(CFieldExchange& fx) {
        fx.Long("SNMP_ABSTRACTION_SUB_ITEM_ID", m_SNMP_ABSTRACTION_SUB_ITEM_ID);
        fx.Long("SNMP_ABSTRACTION_ITEM_ID", m_SNMP_ABSTRACTION_ITEM_ID);
        fx.Text("NAME", m_NAME);
        fx.Text("DISPLAY_NAME", m_DISPLAY_NAME);
        fx.Long("ORDER", m_ORDER);
    }
};

// A unit can have several rows, so a filter on UNIT_ID alone selects all of them.
struct CSnmpAbstractionUnitViewRecord {  // SNMP_ABSTRACTION_UNIT_VIEW
    int32_t m_UNIT_ID = 0;
    std::string m_INDEX_RULE;
    int32_t m_SNMP_ABSTRACTION_ITEM_ID = 0;

    void Exchange(CFieldExchange& fx) {
        fx.Long("UNIT_ID", m_UNIT_ID);
        fx.Text("INDEX_RULE", m_INDEX_RULE);
        fx.Long("SNMP_ABSTRACTION_ITEM_ID", m_SNMP_ABSTRACTION_ITEM_ID);
    }
};

// Texts with a length are written cut to that many characters; the row itself
// keeps what the caller gave.
struct CUnitCollectionRecord {  // UNIT_COLLECTION
    std::string m_UNIT_MAC_ADDRESS;
    std::string m_DISPLAY_NAME;
    int32_t m_UNIT_ID = 0;
    std::string m_IP_ADDRESS;
    int32_t m_IS_ONLINE = 0;
    int32_t m_SNMP_PREF_ID = 0;
    int32_t m_CONFIG_STATUS = 0;
    std::string m_SNMP_SYS_NAME;
    std::string m_SNMP_SYS_CONTACT;
    std::string m_SNMP_SYS_LOCATION;
    std::string m_SNMP_SYS_DESCRIPTION;
    std::string m_SNMP_SYS_UPTIME;
    std::string m_SNMP_SYS_OBJECTID;
    std::string m_SOFTWARE_VERSION;
    std::string m_HARDWARE_VERSION;

    void Exchange(CFieldExchange& fx) {
        // Written uncut, as in CGroupUnitInstanceRecord. A cut in only one of the two would keep
        // long addresses from matching between the tables.
        fx.Text("UNIT_MAC_ADDRESS", m_UNIT_MAC_ADDRESS);
        // A name of 60 characters is stored as its first 50, while m_DISPLAY_NAME keeps all 60.
        // SameStoredRow compares the values a write would store, so two names that differ only
        // from character 51 on count as the same.
        fx.Text("DISPLAY_NAME", m_DISPLAY_NAME, 50);
        fx.Long("UNIT_ID", m_UNIT_ID);
        fx.Text("IP_ADDRESS", m_IP_ADDRESS, 50);
        fx.Bool("IS_ONLINE", m_IS_ONLINE);
        fx.Long("SNMP_PREF_ID", m_SNMP_PREF_ID);
        fx.Long("CONFIG_STATUS", m_CONFIG_STATUS);
        fx.Text("SNMP_SYS_NAME", m_SNMP_SYS_NAME, 50);
        fx.Text("SNMP_SYS_CONTACT", m_SNMP_SYS_CONTACT, 50);
        fx.Text("SNMP_SYS_LOCATION", m_SNMP_SYS_LOCATION, 50);
        // The one text here with a limit of 255 rather than 50: a description of 300 characters
        // loses its last 45 in the table.
        fx.Text("SNMP_SYS_DESCRIPTION", m_SNMP_SYS_DESCRIPTION, 255);
        fx.Text("SNMP_SYS_UPTIME", m_SNMP_SYS_UPTIME, 50);
        fx.Text("SNMP_SYS_OBJECTID", m_SNMP_SYS_OBJECTID, 50);
        fx.Text("SOFTWARE_VERSION", m_SOFTWARE_VERSION, 50);
        fx.Text("HARDWARE_VERSION", m_HARDWARE_VERSION, 50);
    }
};

// Repeats two columns of CUnitIdentityRecord in a table of its own. A fresh record has
// UNIT_SUPPORTED at 0, so the flag must be set before a write that means yes.
struct CUnitIdentitySupportedRecord {  // UNIT_IDENTITY_SUPPORTED
    int32_t m_UNIT_ID = 0;
    int32_t m_UNIT_SUPPORTED = 0;

    void Exchange(CFieldExchange& fx) {
        fx.Long("UNIT_ID", m_UNIT_ID);
        fx.Bool("UNIT_SUPPORTED", m_UNIT_SUPPORTED);
    }
};

struct CGroupInfoRecord {  // GROUP_INFO
    int32_t m_GROUP_ID = 0;
    std::string m_NAME;

    void Exchange(CFieldExchange& fx) {
        fx.Long("GROUP_ID", m_GROUP_ID);
        fx.Text("NAME", m_NAME);
    }
};

// An instance has its own id and name and points to its group by GROUP_ID, so one group can have
// several instances.
struct CGroupInstanceRecord {  // GROUP_INSTANCE
    int32_t m_INSTANCE_ID = 0;
    int32_t m_GROUP_ID = 0;
    std::string m_NAME;

    void Exchange(CFieldExchange& fx) {
        fx.Long("INSTANCE_ID", m_INSTANCE_ID);
        fx.Long("GROUP_ID", m_GROUP_ID);
        fx.Text("NAME", m_NAME);
    }
};

// Places a unit in an instance of a group. The unit is named by its address, as in
// CUnitCollectionRecord, and not by UNIT_ID, which stands for a unit type and can be shared by
// several units.
struct CGroupUnitInstanceRecord {  // GROUP_UNIT_INSTANCE
    std::string m_UNIT_MAC_ADDRESS;
    int32_t m_GROUP_ID = 0;
    int32_t m_INSTANCE_ID = 0;

    void Exchange(CFieldExchange& fx) {
        fx.Text("UNIT_MAC_ADDRESS", m_UNIT_MAC_ADDRESS);
        fx.Long("GROUP_ID", m_GROUP_ID);
        fx.Long("INSTANCE_ID", m_INSTANCE_ID);
    }
};
