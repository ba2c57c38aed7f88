{weatherfx
	snow
	{stage air "/texture/fx/snow_flake.tga"}
	{stage ground "/texture/fx/snow_flake.tga" {timer {duration 2}}}
}
