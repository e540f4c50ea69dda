<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>Language Sub-Menu</name>
    <message>
        <source>English</source>
        <comment>Name of the language sets in this translation file (in native language: do not translate, but put the name of the language; example: Français for french language).</comment>
        <translation>Français</translation>
    </message>
</context>
</TS>
