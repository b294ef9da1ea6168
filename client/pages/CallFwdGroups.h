/*
 * Gathers what sets the three call-forwarding services apart into sets of static members, so that
 * one dialog, one item and one page template can serve them. Each struct names its row and
 * digit-map holders, its texts and its item kind, and forwards reads and writes to the matching
 * methods of the data collection. Users read a unit through Count and Row or through Map, and
 * write one through SetRows and SetMap. Nothing is stored here, so the structs share no state.
 */
#pragma once

#include <string>
#include <vector>

#include "client/model/GroupHolders.h"
#include "client/session/AbstractionDataCollection.h"

// The three call-forwarding groups differ only in these particulars: their
// holders, texts, collection operations and whether a row has a time-out.
struct SCallFwdUnconditional {
    using Table = CServiceCallFwdUnconditional;
    using DigitMap = CServiceCallFwdUnconditionalDigitMap;
    // Serves as the item's label, the page header, the creator's label and the text given to
    // RunGroupEdit, so a change shows up in all four places.
    static constexpr const char* kLabel = "Call Forwarding Unconditional";
    static constexpr const char* kSettings = "Call Forwarding Unconditional Settings";
    static constexpr const char* kStatusTitle = "Service Status";
    // GetItemKind returns this; the groups use 14, 15 and 16, and a further group needs a value of
    // its own to be told apart from them.
    static constexpr int kKind = 14;
    // A compile-time choice: false leaves the time-out column off the page, so this Table needs no
    // GetTimeOutText.
    static constexpr bool kTimeOut = false;
    static int Count(CAbstractionDataCollection& d, const CUnitId& u) { return d.GetServiceCallFwdUnconditionalCount(u); }
    static Table Row(CAbstractionDataCollection& d, const CUnitId& u, int r) { return d.GetServiceCallFwdUnconditional(u, r); }
    static DigitMap Map(CAbstractionDataCollection& d, const CUnitId& u) { return d.GetServiceCallFwdUnconditionalDigitMap(u); }
    // Writes to one unit per call: t is wrapped in a one-element list because the collection's
    // method takes a list of targets.
    static void SetRows(CAbstractionDataCollection& d, const CUnitId& s, const CUnitId& t, const std::vector<Table>& rows,
                        std::vector<std::string>& lines)
    {
        d.SetServiceCallFwdUnconditionalForUnits(s, {t}, rows, lines);
    }
    static void SetMap(CAbstractionDataCollection& d, const CUnitId& s, const CUnitId& t, const DigitMap& map,
                       std::vector<std::string>& lines)
    {
        d.SetServiceCallFwdUnconditionalDigitMapForUnits(s, {t}, map, lines);
    }
};

// Must keep the member names and signatures of SCallFwdUnconditional, since the templates use them
// without a common base; a missing one shows up only when a template is instantiated for this
// group.
struct SCallFwdOnBusy {
    using Table = CServiceCallFwdOnBusy;
    using DigitMap = CServiceCallFwdOnBusyDigitMap;
    static constexpr const char* kLabel = "Call Forwarding On Busy";
    static constexpr const char* kSettings = "Call Forwarding On Busy Settings";
    static constexpr const char* kStatusTitle = "Service Status";
    static constexpr int kKind = 15;
    static constexpr bool kTimeOut = false;
    static int Count(CAbstractionDataCollection& d, const CUnitId& u) { return d.GetServiceCallFwdOnBusyCount(u); }
    static Table Row(CAbstractionDataCollection& d, const CUnitId& u, int r) { return d.GetServiceCallFwdOnBusy(u, r); }
    static DigitMap Map(CAbstractionDataCollection& d, const CUnitId& u) { return d.GetServiceCallFwdOnBusyDigitMap(u); }
    static void SetRows(CAbstractionDataCollection& d, const CUnitId& s, const CUnitId& t, const std::vector<Table>& rows,
                        std::vector<std::string>& lines)
    {
        d.SetServiceCallFwdOnBusyForUnits(s, {t}, rows, lines);
    }
    static void SetMap(CAbstractionDataCollection& d, const CUnitId& s, const CUnitId& t, const DigitMap& map,
                       std::vector<std::string>& lines)
    {
        d.SetServiceCallFwdOnBusyDigitMapForUnits(s, {t}, map, lines);
    }
};

struct SCallFwdOnNoAnswer {
    using Table = CServiceCallFwdOnNoAnswer;
    using DigitMap = CServiceCallFwdOnNoAnswerDigitMap;
    static constexpr const char* kLabel = "Call Forwarding On No Answer";
    static constexpr const char* kSettings = "Call Forwarding On No Answer Settings";
    static constexpr const char* kStatusTitle = "Srvice Status";
    static constexpr int kKind = 16;
    // True puts the Timeout(ms) column at 35 on the page, between the status at 24 and the address
    // at 45, and makes GetTimeOutText a requirement on Table.
    static constexpr bool kTimeOut = true;
    static int Count(CAbstractionDataCollection& d, const CUnitId& u) { return d.GetServiceCallFwdOnNoAnswerCount(u); }
    static Table Row(CAbstractionDataCollection& d, const CUnitId& u, int r) { return d.GetServiceCallFwdOnNoAnswer(u, r); }
    static DigitMap Map(CAbstractionDataCollection& d, const CUnitId& u) { return d.GetServiceCallFwdOnNoAnswerDigitMap(u); }
    static void SetRows(CAbstractionDataCollection& d, const CUnitId& s, const CUnitId& t, const std::vector<Table>& rows,
                        std::vector<std::string>& lines)
    {
        d.SetServiceCallFwdOnNoAnswerForUnits(s, {t}, rows, lines);
    }
    // A unit has a single digit map, so it goes over as one value, where SetRows hands over a
    // list.
    static void SetMap(CAbstractionDataCollection& d, const CUnitId& s, const CUnitId& t, const DigitMap& map,
                       std::vector<std::string>& lines)
    {
        d.SetServiceCallFwdOnNoAnswerDigitMapForUnits(s, {t}, map, lines);
    }
};
