// A small item table for the rules' tests, built with the definition
// constructors as the item readers would: ids and numbers are chosen so
// that each rule's result is easy to check by hand.
#pragma once

#include "logic/world/ItemDefinitionTable.h"

#include <cstdint>
#include <utility>

namespace LogicTest {

enum : int16_t {
    kRifle = 1,        // price 1505, quality 50
    kKnife = 2,        // price 80, no quality
    kScope = 3,        // attachment, price 180
    kVest = 10,        // clothing, price 310
    kGrenade = 17,     // item, 2 charges, price 60
    kRifleAmmo = 20,   // box 10, stack 50, price 45, weight 2
    kDrink = 30,       // consumable, stack 10, price 50
    kCoin = 40,        // collectible, stack 10, price 50
    kNoPriceDrug = 31, // consumable, stack 10, no price
    kUnknown = 999,    // not in the table
};

inline void FillItemTable(Logic::Kv::CItemDefinitionTable& table)
{
    using namespace Logic::Kv;
    SItemWeaponData rifle = SItemWeaponData::Defaults(1);
    rifle.quality = 50;
    rifle.damage = 40;
    rifle.burst = 3;
    rifle.clipSize = 30;
    rifle.bestRange = 16.0f;
    rifle.calibre = 9;
    auto rifleDefinition = CreateWeaponDefinition(kRifle, 101, rifle);
    rifleDefinition->weight = 3500;
    table.Register(kRifle, std::move(rifleDefinition));

    SItemWeaponData knife = SItemWeaponData::Defaults(3);
    knife.damage = 25;
    auto knifeDefinition = CreateWeaponDefinition(kKnife, 0, knife);
    knifeDefinition->price = 80;
    table.Register(kKnife, std::move(knifeDefinition));

    SItemAttachmentData scope = SItemAttachmentData::Defaults(1);
    scope.accuracy = 4;
    scope.silencing = 10;
    table.Register(kScope, CreateAttachmentDefinition(kScope, -1, scope));

    SItemClothingData vest = SItemClothingData::Defaults(4);
    vest.armor = 20;
    vest.camoNight = 3;
    vest.camoUrban = 5;
    vest.camoWoods = 7;
    vest.camoDesert = 9;
    table.Register(kVest, CreateClothingDefinition(kVest, 5, vest));

    SItemToolData grenade = SItemToolData::Defaults(1);
    grenade.charges = 2;
    auto grenadeDefinition = CreateToolDefinition(kGrenade, 3, grenade);
    grenadeDefinition->price = 60;
    table.Register(kGrenade, std::move(grenadeDefinition));

    SItemAmmunitionData ammo = SItemAmmunitionData::Defaults();
    ammo.calibre = 9;
    auto ammoDefinition = CreateAmmunitionDefinition(kRifleAmmo, ammo);
    ammoDefinition->price = 45;
    ammoDefinition->weight = 2;
    table.Register(kRifleAmmo, std::move(ammoDefinition));

    SItemConsumableData drink = SItemConsumableData::Defaults(1);
    drink.stackSize = 10;
    auto drinkDefinition = CreateConsumableDefinition(kDrink, drink);
    drinkDefinition->price = 50;
    table.Register(kDrink, std::move(drinkDefinition));

    SItemConsumableData drug = SItemConsumableData::Defaults(2);
    drug.stackSize = 10;
    table.Register(kNoPriceDrug, CreateConsumableDefinition(kNoPriceDrug, drug));

    SItemCollectibleData coin = SItemCollectibleData::Defaults();
    coin.stackSize = 10;
    coin.convertToMoney = 1;
    auto coinDefinition = CreateCollectibleDefinition(kCoin, coin);
    coinDefinition->price = 50;
    table.Register(kCoin, std::move(coinDefinition));
}

}  // namespace LogicTest
