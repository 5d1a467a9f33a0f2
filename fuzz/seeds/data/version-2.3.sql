-- A file of the previous version: opened through the upgrade.
UPDATE _METADATA SET Value = '2.3' WHERE Name = 'version';
