<?php
define('TIGHT', 0);
define( 'LOOSE', 0 );
?>
