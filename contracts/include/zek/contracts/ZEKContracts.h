/*
 * Gathers the service interfaces into one type list, so that a template can visit them at compile
 * time without naming each one.
 */
#pragma once
// Every service contract, for checks that walk them all. A new service adds its header
// here and to the list.
#include "zek/contracts/ICopyProduct.h"
#include "zek/contracts/IDBPipe2.h"
#include "zek/contracts/IForeBookShow.h"
#include "zek/contracts/IGroupMaxSaleMoneyServer.h"
#include "zek/contracts/ILogin.h"
#include "zek/contracts/IMaxSaleTicketNum.h"
#include "zek/contracts/IProductOperation.h"
#include "zek/contracts/IProductShow.h"
#include "zek/contracts/IPrivilegeCore.h"
#include "zek/contracts/ISaleSearchShow.h"
#include "zek/contracts/ISaleSortShow.h"
#include "zek/contracts/ISaleTicketCore.h"
#include "zek/contracts/ITPDBPipe.h"
#include "zek/contracts/ITerminal.h"
#include "zek/contracts/ITicketFaceShow.h"
#include "zek/contracts/ITicketPartitionShow.h"
#include "zek/contracts/ITicketOffice.h"

namespace zek {

// Has no members: the contracts exist only as template arguments, and a template that takes a
// TZEKContractList<Contract...> recovers them by deduction. No contract object is created. A
// header included above but left out of the alias below still compiles, yet a walk over the list
// passes it by.
template <typename... Contract> struct TZEKContractList {};

using TZEKAllContracts = TZEKContractList<ITPDBPipe, ILogin, IDBPipe2, ITicketOffice, ITicketPartitionShow,
                                          ITicketFaceShow, ISaleSearchShow, ISaleTicketCore, IMaxSaleTicketNum,
                                          IGroupMaxSaleMoneyServer, IProductShow, ICopyProduct, IProductOperation, IPrivilegeCore,
                                          ITerminal, IForeBookShow, ISaleSortShow>;

}  // namespace zek
