-- A file of the first format: opened through the transformation to version 2.0.
UPDATE _METADATA SET Value = '1.5' WHERE Name = 'version';
